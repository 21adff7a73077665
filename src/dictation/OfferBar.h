#pragma once

#include "base/Lifetime.h"
#include "dictation/AgentOffers.h"
#include "dictation/DictationTypes.h"
#include "dictation/TakeLog.h"
#include "dictation/TrashBin.h"

#include <functional>
#include <optional>

namespace tolva {

class Deliverer;
class DictationView;

/// The take on the chooser bar, and the offers that act on a take there or on its pause chooser: copy it,
/// send it to an agent, move it to the Trash. It never changes the phase; the controller does, around it.
/// Main thread.
class OfferBar {
public:
    using ID = CaptureFlow::ID;
    struct Ports {
        Deliverer* deliverer = nullptr;
        DictationView& view;
        const AgentOffers* agents = nullptr;
        const TrashBin* trash = nullptr;
    };
    /// How the offers reach the controller: `end` ends a take once, `alert` shows an error.
    struct Hooks {
        std::function<void(ID, TakeLog::End)> end;
        std::function<void(const QString&)> alert;
    };

    OfferBar(Ports ports, Hooks hooks);
    OfferBar(const OfferBar&) = delete;
    OfferBar& operator=(const OfferBar&) = delete;

    [[nodiscard]] const std::optional<Bar>& held() const { return m_bar; }
    /// Puts `bar` on the bar; the chooser shows once the controller is in its bar phase.
    void hold(const Bar& bar);
    void clear() { m_bar.reset(); }

    /// A take the field reader refused as untrusted asks once for the right to paste before its chooser shows.
    void askTrust(const PasteField& field) const;
    /// The chooser row with the offered agents: `paste` labels the paste button (none offers save instead).
    /// Returns how many agents it offers.
    qsizetype showChooser(const std::optional<QString>& paste, bool resume, bool check) const;

    /// Copies the take's text, with a pointer to its drawing, and ends it as copied.
    void copy(const Bar& bar) const;
    /// Moves a discarded take's folder to the Trash; a failure is reported once it is known.
    void trash(const Path& dir) const;
    /// Hands the take to the agent `id` and ends it as sent. A failure is logged and, unless quiet, shown;
    /// the take is not ended then.
    [[nodiscard]] bool send(const Bar& bar, const QString& id, bool quiet) const;
    /// The notice after a send to `id`.
    [[nodiscard]] QString sentNotice(const QString& id) const;

private:
    Ports m_ports;
    Hooks m_hooks;
    std::optional<Bar> m_bar;
    Lifetime m_life;
};

} // namespace tolva
