#pragma once

#include "base/Paths.h"
#include "helpers/tolva/AgentIdentity.h"

#include <QHash>
#include <QJsonObject>
#include <QList>

#include <cstdio>

namespace tolva::helper {

/// Finds the captures sent to one agent and claims them. A claim is claim.json created exclusively in the
/// capture folder, so that of several helpers racing for one capture exactly one takes it; sending a capture
/// again removes the claim, and it is then taken again.
class Claims {
public:
    Claims(Path library, AgentIdentity agent, FILE* errors);

    /// Claims every capture that waits for this agent, oldest first, and gives their folders.
    /// `limit` stops after that many claims (0: no limit).
    [[nodiscard]] QList<Path> claimWaiting(int limit = 0);

    /// Whether meta.json says the capture is finished and sent to `id`, and nobody holds it back.
    [[nodiscard]] static bool waitsFor(const QJsonObject& meta, const QString& id);

    struct Version {
        int64_t seconds;
        int64_t nanoseconds;
        uint64_t inode;
        friend bool operator==(const Version&, const Version&) = default;
    };

private:
    enum class Outcome { claimed, taken, failed };
    [[nodiscard]] Outcome claim(const Path& folder);

    Path m_library;
    AgentIdentity m_agent;
    FILE* m_errors;
    /// The meta.json of each folder already judged: it is judged again only when meta.json changes.
    QHash<Path, Version> m_judged;
};

} // namespace tolva::helper
