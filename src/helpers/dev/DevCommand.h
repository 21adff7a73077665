#pragma once

#include <QStringList>

#include <functional>

namespace tolva::dev {

/// One stage of Tolva run from a terminal. Each command lives in a file of its own in this folder and
/// registers itself with `TOLVA_DEV_COMMAND`.
struct DevCommand {
    const char* name;
    const char* usage;   // "hear FILE..."
    const char* summary; // one line for --help
    std::function<int(const QStringList& arguments)> run;
};

std::vector<DevCommand>& commands();

struct Registration {
    explicit Registration(DevCommand command) { commands().push_back(std::move(command)); }
};

} // namespace tolva::dev

#define TOLVA_DEV_CONCAT2(a, b) a##b
#define TOLVA_DEV_CONCAT(a, b) TOLVA_DEV_CONCAT2(a, b)
#define TOLVA_DEV_COMMAND(...)                                                                                         \
    static const ::tolva::dev::Registration TOLVA_DEV_CONCAT(registration_, __LINE__)                                  \
    {                                                                                                                  \
        ::tolva::dev::DevCommand { __VA_ARGS__ }                                                                       \
    }
