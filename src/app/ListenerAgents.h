#pragma once

#include "dictation/CaptureRecords.h"

namespace tolva {

/// The dictation controller's view of the agents connected through the listener folder.
class ListenerAgents final : public AgentDirectory {
public:
    [[nodiscard]] QList<Listener> live() override;
    void wake(const QString& target, const Path& folder) override;
    void recordSent(const QString& id, const Path& folder, const QDateTime& at) override;
};

} // namespace tolva
