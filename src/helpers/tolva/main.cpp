// tolva: what a coding agent runs in its terminal to receive the captures that Tolva hands to it.
#include "base/Paths.h"
#include "base/SerialQueue.h"
#include "helpers/tolva/AgentIdentity.h"
#include "helpers/tolva/CaptureReport.h"
#include "helpers/tolva/Listening.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

using namespace tolva;
using namespace tolva::helper;

namespace {

// Goes to standard output when asked for, and to standard error after the problem when the command
// line is wrong. Its list of exit statuses repeats ExitStatus, so the two change together.
constexpr const char* usage = R"(usage: tolva COMMAND [OPTIONS]

Hands the captures of Tolva to a coding agent in this terminal.

commands:
  listen [--label NAME] [--id ID]   connect, then print every capture sent to this agent,
                                    until Tolva disconnects it or Ctrl+C
  next [--label NAME] [--id ID]     check in, print the oldest capture waiting for this agent, and end
  session FOLDER                    print a capture's transcript and its marks

The agent is shown in Tolva by the name of the working folder, or by NAME. Its id comes from this
computer's name, the working folder and the name, so the same folder connects again as the same agent;
ID sets it outright.

exit status: 0 done, 1 failed (said on standard error), 2 wrong command line,
             3 nothing was waiting (next), 4 Tolva disconnected this agent (next)
)";

// Leaves standard output empty, so that whatever reads captures from there never receives the
// usage text after a mistake.
int wrongUse(const QString& problem)
{
    std::fprintf(stderr, "tolva: %s\n\n%s", problem.toUtf8().constData(), usage);
    return exitUsage;
}

// An empty member means that the option was not given, since agentOptions refuses blank values.
struct AgentOptions {
    QString id;
    QString label;
};

/// Reads "--label NAME" and "--id ID", also written "--label=NAME"; anything else is a mistake.
std::optional<AgentOptions> agentOptions(QStringList arguments, QString* problem)
{
    AgentOptions options;
    // Takes one option per round. An option given twice is accepted, and the later value replaces
    // the earlier one.
    while (!arguments.isEmpty()) {
        QString option = arguments.takeFirst();
        QString value;
        // Splits at the first equals sign: "--label=a=b" gives the option "--label" and the value
        // "a=b". A word without the leading dashes stays whole and is refused below.
        if (const qsizetype equals = option.indexOf(QLatin1Char('=')); option.startsWith(u"--") && equals > 0) {
            value = option.mid(equals + 1);
            option.truncate(equals);
        } else if (option == u"--label" || option == u"--id") {
            if (arguments.isEmpty()) {
                *problem = option + QStringLiteral(" needs a value");
                return std::nullopt;
            }
            value = arguments.takeFirst();
        }
        // Comes before the check for a blank value, so "--other=" is reported as unknown, not as
        // lacking a value.
        if (option != u"--label" && option != u"--id") {
            *problem = QStringLiteral("unknown option ") + option;
            return std::nullopt;
        }
        // Trimming serves the test alone: an accepted value keeps its outer spaces.
        if (value.trimmed().isEmpty()) {
            *problem = option + QStringLiteral(" needs a value");
            return std::nullopt;
        }
        (option == u"--label" ? options.label : options.id) = value;
    }
    return options;
}

int run(QStringList arguments)
{
    if (arguments.isEmpty())
        return wrongUse(QStringLiteral("no command given"));
    const QString command = arguments.takeFirst();
    if (command == u"--help" || command == u"-h" || command == u"help") {
        std::fputs(usage, stdout);
        return exitDone;
    }
    if (command == u"session") {
        // A folder whose name starts with "--" needs a path before it, such as "./--takes".
        if (arguments.size() != 1 || arguments.front().startsWith(u"--"))
            return wrongUse(QStringLiteral("session takes one capture folder"));
        return printCapture(arguments.front(), stdout, stderr) ? exitDone : exitFailed;
    }
    if (command == u"listen" || command == u"next") {
        QString problem;
        const auto options = agentOptions(arguments, &problem);
        if (!options)
            return wrongUse(problem);
        const AgentIdentity agent = identity(options->id, options->label);
        return command == u"listen" ? listen(agent) : next(agent);
    }
    return wrongUse(QStringLiteral("unknown command ") + command);
}

} // namespace

int main(int argc, char** argv)
{
    ignoreBrokenPipes();
    QCoreApplication app(argc, argv);
    // The library is wherever Tolva's settings put it; the helper reads them and never writes them.
    SettingsStore settings(Paths::settingsFile(), SettingsStore::Access::readOnly);
    // The override points at a local of main, so it is withdrawn below, before that local is
    // destroyed. It is set before run, whose commands then work with these settings.
    SettingsStore::overrideStandard(&settings);
    const int status = run(QCoreApplication::arguments().mid(1));
    SettingsStore::overrideStandard(nullptr);
    SerialQueue::stopAll();
    return status;
}
