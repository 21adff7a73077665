#pragma once

#include "base/Paths.h"
#include "base/Result.h"
#include "dictation/CaptureRecords.h"
#include "dictation/DictationView.h"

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
    /// agent's record of it and, when the capture is ready, its wake-up.
    [[nodiscard]] static Result<void> send(const Path& dir, const QString& agent, AgentDirectory* agents);
    [[nodiscard]] Result<void> send(const Path& dir, const QString& agent) const { return send(dir, agent, m_agents); }
    /// The newest finished capture of the library other than `dir` that was not itself a spoken command.
    [[nodiscard]] static std::optional<Path> lastCapture(const Path& library, const Path& dir);

private:
    AgentDirectory* m_agents;
};

} // namespace tolva
