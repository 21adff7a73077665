#pragma once

#include "platform/Programs.h"

namespace tolva {

/// The user's programs from /proc; a request to quit is SIGTERM.
class ProcPrograms final : public Programs {
public:
    [[nodiscard]] std::vector<Running> named(const QString& name) const override;
    [[nodiscard]] bool askToQuit(qint64 pid) override;
    [[nodiscard]] bool isRunning(qint64 pid) const override;
};

} // namespace tolva
