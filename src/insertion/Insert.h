#pragma once

#include "base/Paths.h"
#include "base/SerialQueue.h"
#include "insertion/FieldTarget.h"
#include "insertion/InsertMethod.h"
#include "insertion/PasteRoute.h"
#include "platform/Clipboard.h"
#include "platform/Keystrokes.h"
#include "settings/TakeSettings.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tolva {

/// Puts a capture's words where the person's text cursor is: the text goes on the clipboard, the app's paste
/// chord is posted, the take's ink stills follow, and the earlier clipboard comes back. Around that the paste is
/// guarded: the keys must be up, the focus must still be the snapshot's, and the rules must say paste.
class Insert {
public:
    using Outcome = PasteOutcome;
    struct Delivered {
        Outcome outcome = Outcome::offerCopy;
        /// Why the words did not land; nothing when they did.
        std::optional<PasteRefusal> refusal = PasteRefusal::noTarget;
        /// The refusal's name, or "paste-sent".
        [[nodiscard]] QString reason() const { return pasteEnd(refusal); }
    };
    struct Decided {
        InsertMethod::Decision decision = InsertMethod::Decision::copy(PasteRefusal::noTarget);
        std::optional<FieldTarget> target;
    };
    /// Times of the paste, in seconds. Tests shorten them.
    struct Timing {
        double keyPoll = 0.010;
        double stopKeysWait = 0.5;
        double treePoll = 0.050;
        /// How much longer than `afterKeystroke` the restore waits at most for the app to fetch our write.
        double fetchWait = 3.5;
        /// Some apps fetch our write more than once for one paste, within a few milliseconds: the restore goes
        /// ahead once the app has fetched and then asked nothing more for this long.
        double fetchQuiet = 0.2;
        /// However soon the app has fetched, the old contents come back no sooner than this after the keystroke:
        /// an app may still ask again for what it was given.
        double afterKeystroke = 0.5;
    };

    /// Where queued pastes run, one at a time, and where they answer.
    struct Executors {
        Executor paste;
        Executor main;
        /// The process's paste queue and its main thread.
        [[nodiscard]] static Executors standard();
    };

    explicit Insert(InsertionServices services);
    Insert(InsertionServices services, Timing timing, Executors executors = Executors::standard());

    /// Pastes `text` on the paste queue, one paste at a time; `completion` runs once on the main thread. The
    /// Insert must outlive what it queued. `miss` is the snapshot's reason when there is no target; `keys` must be
    /// up before the chord goes out; `marks` are image files pasted after the words; `posted` runs on the main
    /// thread right after the keystroke went out.
    void deliver(const QString& text, std::optional<FieldTarget> target, const std::optional<PasteRefusal>& miss,
                 PasteKeys keys, std::vector<Path> marks, double controlWait, std::function<void()> posted,
                 std::function<void(Delivered)> completion);
    /// The paste on the calling thread, for the command line and tests; without `keys`, those of the shortcuts as
    /// they stand now.
    [[nodiscard]] Delivered deliverNow(const QString& text, std::optional<FieldTarget> target,
                                       const std::optional<PasteRefusal>& miss, const std::vector<Path>& marks = {},
                                       double controlWait = 0.5, const std::function<void()>& posted = {},
                                       std::optional<PasteKeys> keys = std::nullopt);
    /// The dry run at stop, with the decision and the target the run ended with; blocking, off the main thread,
    /// since it may wait for the tree of an app that was just woken.
    [[nodiscard]] Decided decideNow(const QString& text, std::optional<FieldTarget> target,
                                    const std::optional<PasteRefusal>& miss, bool forInk, bool waitForTree);

    /// Called right before the paste chord goes out (the paste watch counts pastes).
    void setWillPaste(std::function<void()> willPaste) { m_willPaste = std::move(willPaste); }

    /// The held keys as event modifier flags; the right Ctrl key is Fn.
    [[nodiscard]] static uint64_t flagsOf(const HeldModifiers& held);

private:
    struct Run;
    [[nodiscard]] InsertMethod::Facts facts(const Run& run, const FieldTarget::Probe& probe, bool modifiersUp) const;
    [[nodiscard]] bool waitUntilModifiersUp(const PasteKeys& held, double controlWait) const;
    void runGuarded(Run& run);
    /// What a paste under way holds: the route, the clipboard as it was, our latest write and the program whose
    /// fetch is the paste (the window in front at the stop).
    struct Pasting {
        PasteRoute route;
        ClipboardContents saved;
        uint64_t ours = 0;
        uint64_t client = 0;
        double wordsAt = 0; ///< when the words' chord went out
    };
    /// The words, then the marks, then the old clipboard back.
    void paste(Run& run);
    /// Puts the words on the clipboard and posts the chord, deciding again before each step; nothing when the words
    /// did not go out.
    [[nodiscard]] std::optional<Pasting> pasteWords(Run& run, const PasteRoute& route) const;
    /// Pastes the take's stills after the words while the target holds; false when the person copied something
    /// meanwhile, which then stays on the clipboard.
    [[nodiscard]] bool pasteMarks(Run& run, Pasting& pasting) const;
    [[nodiscard]] InsertMethod::Decision decideAgain(const Run& run) const;
    /// What became of a write after the paste chord: the app fetched it, nobody did, or a clipboard manager
    /// took it over, so that an app would fetch it from there unseen.
    enum class Fetch { fetched, never, unseen };
    /// Waits after a keystroke until the app fetched the write `count`, within the time-outs.
    [[nodiscard]] Fetch awaitFetch(Selection selection, uint64_t count, uint64_t client, int fetchedBefore) const;

    InsertionServices m_services;
    Timing m_timing;
    Executors m_executors;
    std::function<void()> m_willPaste;
};

} // namespace tolva
