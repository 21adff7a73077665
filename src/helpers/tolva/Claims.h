#pragma once

#include "base/Paths.h"
#include "helpers/tolva/AgentIdentity.h"
#include "records/HandedWords.h"

#include <QHash>
#include <QJsonObject>
#include <QList>

#include <cstdio>
#include <functional>

namespace tolva::helper {

/// Finds the captures sent to one agent and claims them once they reached it. A claim is claim.json created
/// exclusively in the capture folder; sending a capture again removes the claim, and it is then taken again.
/// Helpers of one agent take turns at a folder, so that of several racing for one capture exactly one hands it
/// over.
class Claims {
public:
    Claims(Path library, AgentIdentity agent, FILE* errors);

    /// Hands a capture to the agent: false when it did not reach it (its terminal has gone).
    using Deliver = std::function<bool(const Path& folder, const HandedWords& handed)>;

    /// Hands every capture that waits for this agent and carries Tolva's mark for it to `deliver`, oldest first,
    /// and claims each once `deliver` says it arrived. Stops at the first that did not, or after `limit` (0: no
    /// limit); the number handed over.
    int deliverWaiting(const Deliver& deliver, int limit = 0);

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
    enum class Turn { handed, passed, lost };
    [[nodiscard]] Turn handOver(const Path& folder, const Version& version, const HandedWords& handed,
                                const Deliver& deliver);

    Path m_library;
    AgentIdentity m_agent;
    FILE* m_errors;
    /// The meta.json of each folder already judged: it is judged again only when meta.json changes.
    QHash<Path, Version> m_judged;
};

} // namespace tolva::helper
