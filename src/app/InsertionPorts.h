#pragma once

#include "dictation/Deliverer.h"
#include "dictation/FieldReader.h"
#include "ink/CopyWithSheet.h"
#include "insertion/Insert.h"
#include "insertion/TreeWake.h"
#include "insertion/TrustPrompt.h"
#include "learning/PasteWatch.h"

#include <functional>

namespace tolva {

class FieldTextReader;
struct Platform;

/// The dictation controller's focus reading and paste: the insertion subsystem's snapshot, dry run and paste,
/// the tree wake-up of apps that come to the front while a take may need a field, and the watch that follows
/// each paste to learn from the person's corrections.
class InsertionPorts final : public FieldReader, public Deliverer {
public:
    /// `fieldText` reads the pasted-into field for the watch; `watchTiming` is shortened by tests.
    InsertionPorts(const Platform& platform, FieldTextReader& fieldText, Clock& clock,
                   PasteWatch::Timing watchTiming = {});

    [[nodiscard]] PasteField snapshot() override;
    [[nodiscard]] Decided decision(const QString& text, const PasteField& field, bool forInk,
                                   bool waitForTree) override;
    [[nodiscard]] std::optional<int32_t> frontmostPid() override;
    /// The app in front when it is process `pid`, with the page of a browser: what shaping reads at a take's
    /// start. It leaves the focused field's snapshot, its tree wake-up and its log lines to the paste.
    [[nodiscard]] std::optional<AppTarget> frontApp(int32_t pid);
    void startWakeWatch() override;
    void stopWakeWatch() override;

    void deliver(const QString& text, const PasteField& field, const PasteKeys& keys, const QList<Path>& marks,
                 double controlWait, bool learn, std::function<void()> posted,
                 std::function<void(PasteOutcome, std::optional<PasteRefusal>)> completion) override;
    /// Once in a run, when the paste keys cannot be posted: `showPermissions` says what is missing.
    void requestTrustOnce() override { m_trust.requestOnce(); }
    void copyTranscript(const QString& text, const std::optional<Path>& sheet) override;

    /// Shows where Tolva says what pasting lacks and how to get it.
    std::function<void()> showPermissions;

    [[nodiscard]] const PasteWatch& pasteWatch() const { return m_watch; }

private:
    const Platform& m_platform;
    TreeWake m_wake;
    PasteWatch m_watch;
    Insert m_insert;
    bool m_watching = false;
    TrustPrompt m_trust;
    PlatformSheetClipboard m_sheetClipboard;
};

} // namespace tolva
