#pragma once

#include "platform/Desktop.h"
#include "platform/PasteOutcome.h"

#include <QString>

#include <any>

#include <optional>
#include <utility>
#include <variant>

namespace tolva {

/// The focused app, window and element read at a stop. Absent means there is nowhere to paste.
struct FocusedField {
    std::optional<AppTarget> app;
    int32_t pid = 0;
    /// The reader's own record of the field, handed back unchanged to the paste.
    std::any native;
};

/// What reading the focus found: the field a take's words would go to, or why there is none. Empty when nothing
/// was read, or when the field it held no longer counts.
class PasteField {
public:
    PasteField() = default;
    explicit PasteField(FocusedField field) : m_value(std::move(field)) {}
    /// No field, for the reason `why`.
    [[nodiscard]] static PasteField missing(PasteRefusal why)
    {
        PasteField reading;
        reading.m_value = why;
        return reading;
    }

    [[nodiscard]] const FocusedField* field() const { return std::get_if<FocusedField>(&m_value); }
    /// Why there is no field; nothing when there is one, or when nothing was read.
    [[nodiscard]] std::optional<PasteRefusal> miss() const
    {
        if (const PasteRefusal* why = std::get_if<PasteRefusal>(&m_value))
            return *why;
        return std::nullopt;
    }
    /// The app of the field, when there is one and it is known.
    [[nodiscard]] std::optional<AppTarget> app() const { return field() ? field()->app : std::nullopt; }
    /// The same reading without its field; a reason stays.
    [[nodiscard]] PasteField withoutField() const { return field() ? PasteField() : *this; }

private:
    std::variant<std::monostate, FocusedField, PasteRefusal> m_value;
};

/// The paste decision: paste, or copy for a reason.
struct PasteDecision {
    std::optional<PasteRefusal> refusal;
    [[nodiscard]] bool pastes() const { return !refusal; }
    [[nodiscard]] static PasteDecision pasteIt() { return {}; }
    [[nodiscard]] static PasteDecision copy(PasteRefusal refusal) { return {refusal}; }
};

/// Reading the focused field, and the dry run of the paste decision.
class FieldReader {
public:
    virtual ~FieldReader() = default;
    /// The decision, and the reading it ended with: the app's tree may have been read again meanwhile.
    struct Decided {
        PasteDecision decision;
        PasteField field;
    };
    /// Reads the focus; blocking, called off the main thread.
    [[nodiscard]] virtual PasteField snapshot() = 0;
    /// Decides as a paste of `text` into `field` would, pasting nothing; blocking, called off the main thread.
    /// With `waitForTree` it may wait a while for the tree of an app that was just woken.
    [[nodiscard]] virtual Decided decision(const QString& text, const PasteField& field, bool forInk,
                                           bool waitForTree) = 0;
    /// The process id of the frontmost app, none when there is none.
    [[nodiscard]] virtual std::optional<int32_t> frontmostPid() = 0;
    /// The accessibility wake-up of newly active apps, while a take may need a field.
    virtual void startWakeWatch() = 0;
    virtual void stopWakeWatch() = 0;
};

} // namespace tolva
