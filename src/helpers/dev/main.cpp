/*
 * Holds the list of commands and runs the one named by the first argument, passing it the rest.
 * Commands add themselves during static initialisation, so the list is filled before main looks a
 * name up. The command's status becomes the exit status; an unknown name gives 2.
 */
#include "helpers/dev/DevCommand.h"

#include "base/SerialQueue.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tolva::dev {

std::vector<DevCommand>& commands()
{
    // Built on the first call, so a registration in another source file can use it whatever the
    // order of static initialisation.
    static std::vector<DevCommand> list;
    return list;
}

namespace {

void printUsage(FILE* out)
{
    std::fputs("usage: tolva-dev COMMAND [ARGUMENTS]\n\nRuns one stage of Tolva from a terminal.\n\n", out);
    // Sorts a copy, as the order of registration across source files is not fixed.
    auto sorted = commands();
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return std::strcmp(a.name, b.name) < 0; });
    for (const DevCommand& command : sorted)
        std::fprintf(out, "  %-28s %s\n", command.usage, command.summary);
}

} // namespace
} // namespace tolva::dev

int main(int argc, char** argv)
{
    using namespace tolva::dev;
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty() || arguments.front() == u"--help" || arguments.front() == u"-h") {
        printUsage(arguments.isEmpty() ? stderr : stdout);
        return arguments.isEmpty() ? 2 : 0;
    }
    const QString name = arguments.takeFirst();
    for (const DevCommand& command : commands()) {
        if (name == QLatin1String(command.name)) {
            const int status = command.run(arguments);
            // The queues are stopped while the QCoreApplication still exists.
            tolva::SerialQueue::stopAll();
            return status;
        }
    }
    std::fprintf(stderr, "tolva-dev: no command \"%s\"\n\n", qPrintable(name));
    printUsage(stderr);
    return 2;
}
