#pragma once

#include "dictation/Deliverer.h"
#include "dictation/FieldReader.h"
#include "ink/CopyWithSheet.h"
#include "insertion/Insert.h"
#include "insertion/TreeWake.h"
#include "insertion/TrustPrompt.h"

#include <functional>

namespace tolva {

struct Platform;

/// The dictation controller's focus reading and paste: the insertion subsystem's snapshot, dry run and paste,
/// and the tree wake-up of apps that come to the front while a take may need a field.
class InsertionPorts final : public FieldReader, public Deliverer {
public:
    InsertionPorts(const Platform& platform, Clock& clock);

    [[nodiscard]] Snapshot snapshot() override;
    void decision(const QString& text, const std::optional<FocusedField>& target, const std::optional<QString>& miss,
                  bool forInk, bool waitForTree,
                  std::function<void(PasteDecision, std::optional<FocusedField>)> completion) override;
    [[nodiscard]] std::optional<int32_t> frontmostPid() override;
    void startWakeWatch() override;
    void stopWakeWatch() override;

    void deliver(const QString& text, const std::optional<FocusedField>& target, const std::optional<QString>& miss,
                 const QList<Path>& marks, double controlWait, bool learn, std::function<void()> posted,
                 std::function<void(PasteOutcome, const QString& reason)> completion) override;
    /// Once in a run, when the paste keys cannot be posted: `showPermissions` says what is missing.
    void requestTrustOnce() override { m_trust.requestOnce(); }
    void copyTranscript(const QString& text, const std::optional<Path>& sheet) override;

    /// Shows where Tolva says what pasting lacks and how to get it.
    std::function<void()> showPermissions;

private:
    const Platform& m_platform;
    TreeWake m_wake;
    Insert m_insert;
    bool m_watching = false;
    TrustPrompt m_trust;
    PlatformSheetClipboard m_sheetClipboard;
};

} // namespace tolva
