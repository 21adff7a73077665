#pragma once

#include "base/Paths.h"
#include "base/Result.h"
#include "dictation/CaptureRecords.h"
#include "dictation/DictationView.h"
#include "records/HandedWords.h"

#include <optional>

namespace tolva {

/// The connected coding agents as a take sees them: those offered on the chooser and named in spoken sends,
/// and the hand-over of a capture folder to one of them.
class AgentOffers {
public:
    explicit AgentOffers(AgentDirectory* agents) : m_agents(agents) {}

    /// The live agents that are not stopping, sorted by label.
    [[nodiscard]] QList<DictationView::Agent> offered() const;
    [[nodiscard]] QStringList labels() const;
    [[nodiscard]] bool isOffered(const QString& id) const;
    /// The agent a spoken label names, matched without case; none when no agent or several have it.
    [[nodiscard]] std::optional<QString> idFor(const QString& label) const;
    /// The label of a live agent, stopping or not.
    [[nodiscard]] std::optional<QString> labelOf(const QString& id) const;

    /// Hands a capture folder to an agent: the checked stamp of "target", "awaitingPick" and "held", then the
    /// agent's record of it and, when the capture is ready, the mark over what it is handed and its wake-up.
    /// What it is handed is `shown`, the words the person saw when choosing to send, else the words Tolva made
    /// when it finished the capture; a ready capture with neither is not sent. One sent before it is ready is
    /// never marked: the controller writes nothing more into a capture once it was sent.
    [[nodiscard]] static Result<void> send(const Path& dir, const QString& agent, AgentDirectory* agents,
                                           const std::optional<HandedWords>& shown = std::nullopt);
    [[nodiscard]] Result<void> send(const Path& dir, const QString& agent) const { return send(dir, agent, m_agents); }
    /// The newest capture of the library, other than `dir`, that Tolva recorded and finished here and that was
    /// not itself a spoken command.
    [[nodiscard]] static std::optional<Path> lastCapture(const Path& library, const Path& dir);

private:
    AgentDirectory* m_agents;
};

} // namespace tolva
