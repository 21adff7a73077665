#pragma once

#include "platform/Desktop.h"

#include <QString>

#include <any>

#include <functional>
#include <optional>

namespace tolva {

/// The focused app, window and element read at a stop. Absent means there is nowhere to paste.
struct FocusedField {
    std::optional<AppTarget> app;
    int32_t pid = 0;
    /// The reader's own record of the field, handed back unchanged to the paste.
    std::any native;
};

/// The paste decision: paste, or copy with a hyphenated refusal code.
struct PasteDecision {
    bool paste = false;
    QString reason;
    [[nodiscard]] static PasteDecision pasteIt() { return {true, {}}; }
    [[nodiscard]] static PasteDecision copy(QString reason) { return {false, std::move(reason)}; }
};

/// Reading the focused field, and the dry run of the paste decision.
class FieldReader {
public:
    virtual ~FieldReader() = default;
    struct Snapshot {
        std::optional<FocusedField> target;
        QString miss; ///< "untrusted", "no-frontmost", "self"… when there is no target
    };
    /// Reads the focus; blocking, called off the main thread.
    [[nodiscard]] virtual Snapshot snapshot() = 0;
    /// Decides as a paste of `text` would, pasting nothing; `completion` runs on the main thread.
    virtual void decision(const QString& text, const std::optional<FocusedField>& target,
                          const std::optional<QString>& miss, bool forInk, bool waitForTree,
                          std::function<void(PasteDecision, std::optional<FocusedField>)> completion) = 0;
    /// The process id of the frontmost app, none when there is none.
    [[nodiscard]] virtual std::optional<int32_t> frontmostPid() = 0;
    /// The accessibility wake-up of newly active apps, while a take may need a field.
    virtual void startWakeWatch() = 0;
    virtual void stopWakeWatch() = 0;
};

} // namespace tolva
