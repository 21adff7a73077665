#pragma once

#include "base/Paths.h"

#include <QString>

namespace tolva::helper {

/// Who this agent is to Tolva.
struct AgentIdentity {
    QString id;
    QString label;
    Path cwd;
    QString host;
};

/// The agent of the working folder: labelled after the folder unless `label` is given, and identified by that
/// label with a short digest of this computer's name and the folder, so that the same folder reconnects as the
/// same agent and two folders of one name do not meet. A given `id` wins.
[[nodiscard]] AgentIdentity identity(const QString& id, const QString& label);

} // namespace tolva::helper
