#pragma once

#include <QString>

#include <vector>

namespace tolva {

/// The programs running for this user, as far as Tolva needs them: to find another program by its name and to
/// ask it to quit.
class Programs {
public:
    struct Running {
        qint64 pid = 0;
        QString name;
        friend bool operator==(const Running&, const Running&) = default;
    };

    virtual ~Programs() = default;
    /// The running programs of this user called `name`.
    [[nodiscard]] virtual std::vector<Running> named(const QString& name) const = 0;
    /// Asks a program to quit, as a window's close would; false when the request could not be delivered.
    [[nodiscard]] virtual bool askToQuit(qint64 pid) = 0;
    [[nodiscard]] virtual bool isRunning(qint64 pid) const = 0;
};

} // namespace tolva
