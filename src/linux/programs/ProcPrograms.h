#pragma once

#include "platform/Programs.h"

#include <QByteArray>

#include <unordered_map>

namespace tolva {

/// The user's programs from /proc; a request to quit is SIGTERM.
///
/// A look reads the names of the processes it has not seen before, and of those it saw for the first time
/// on the look before (a launcher that has since become the program it starts); the rest keep the name
/// already read, and every `freshEvery`-th look reads every name again.
class ProcPrograms final : public Programs {
public:
    [[nodiscard]] std::vector<Running> named(const QString& name) const override;
    [[nodiscard]] bool askToQuit(qint64 pid) override;
    [[nodiscard]] bool isRunning(qint64 pid) const override;

    static constexpr int freshEvery = 10;

private:
    struct Seen {
        QByteArray name; // empty for another user's process
        int reads = 0;
    };
    mutable std::unordered_map<qint64, Seen> m_seen;
    mutable int m_looks = 0;
};

} // namespace tolva
