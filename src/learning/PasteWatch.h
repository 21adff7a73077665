#pragma once

#include "insertion/FieldTarget.h"
#include "learning/Watch.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tolva {

class Desktop;
class Accessibility;
class FieldTextReader;
class Lexicon;

/// After a paste, follows the field for up to a minute and turns the person's own corrections of misheard words
/// into dictionary words and learned spellings. The paste calls `willPaste()` right before its paste chord and
/// `pasted(...)` once it went out; everything else runs on the watch's own serial thread.
class PasteWatch {
public:
    struct Services {
        Desktop* desktop = nullptr;
        Accessibility* accessibility = nullptr;
        FieldTextReader* reader = nullptr;
    };
    /// Seconds; tests shorten them.
    struct Timing {
        double start = 0.5;
        double watchFor = 60;
        double findFor = 4;
        double every = 1;
        double typing = 0.25;
        double typingFor = 2;
        double lexiconIdle = 600;
        /// When the readback lines are written.
        std::vector<double> readback{0.5, 3.0};
    };
    /// What was pasted: the dictated words as cleaned up, or a text the language model reshaped (never followed).
    enum class Origin { dictated, shaped };

    static constexpr qsizetype valueLimit = 20'000;
    static constexpr int failuresAllowed = 3;

    explicit PasteWatch(Services services);
    PasteWatch(Services services, Timing timing, std::function<std::unique_ptr<Lexicon>()> makeLexicon = {});
    ~PasteWatch();
    PasteWatch(const PasteWatch&) = delete;
    PasteWatch& operator=(const PasteWatch&) = delete;

    /// The "learnFromCorrections" setting, true unless switched off; a follow notices a change at its next poll.
    [[nodiscard]] static bool learning();
    static void setLearning(bool on);
    /// The "pasteReadback" setting: whether two diagnostic lines say what the field showed after a paste; off by
    /// default in a release build.
    [[nodiscard]] static bool enabled();

    /// Any thread, right before the paste chord is posted.
    void willPaste();
    /// Main thread, once the paste was sent: `text` as delivered into `field`, `marks` images after it.
    void pasted(const QString& text, const FieldTarget& field, int marks, Origin origin);

    /// Whether a follow is in progress and has found its paste in the field.
    [[nodiscard]] bool hasFoundPaste() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace tolva
