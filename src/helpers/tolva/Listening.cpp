#include "helpers/tolva/Listening.h"

#include "agents/Agents.h"
#include "agents/ListenerFiles.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/Time.h"
#include "helpers/tolva/CaptureReport.h"
#include "helpers/tolva/Claims.h"
#include "settings/Settings.h"

#include <QDateTime>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolva::helper {
namespace {

/// Well within the ten seconds after which Tolva stops counting a silent listener as connected.
constexpr double refreshEvery = 2.0;
constexpr double lookEvery = 1.0;
constexpr long tickMs = 100;

volatile std::sig_atomic_t interrupted = 0;

void onSignal(int) { interrupted = 1; }

void catchSignals()
{
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

void say(const QString& line) { std::fputs(("tolva: " + line + QLatin1Char('\n')).toUtf8().constData(), stderr); }

double nowSeconds() { return Time::toSeconds(QDateTime::currentDateTimeUtc()); }

QJsonObject registration(const AgentIdentity& agent, const char* mode, double since)
{
    return {{QStringLiteral("cwd"), agent.cwd},
            {QStringLiteral("host"), agent.host},
            {QStringLiteral("id"), agent.id},
            {QStringLiteral("label"), agent.label},
            {QStringLiteral("mode"), QLatin1String(mode)},
            {QStringLiteral("pid"), static_cast<qint64>(::getpid())},
            {QStringLiteral("since"), since}};
}

[[nodiscard]] Result<void> writeRegistration(const Path& file, const QJsonObject& object)
{
    auto bytes = Json::write(object, Json::Form::compact);
    if (!bytes)
        return failure(bytes.error());
    return Files::writeAtomically(file, *bytes);
}

/// The library and its listener folder, made when missing.
struct Places {
    Path library;
    Path listeners;
};

std::optional<Places> places()
{
    Places found{Settings::saveDirURL(), Agents::listenersDir()};
    // Other programs write into the library: a listener folder that is a link would lead our files elsewhere.
    if (auto made = Files::makeOwnFolder(found.listeners); !made) {
        say(QStringLiteral("could not use the listener folder: ") + made.error().message);
        return std::nullopt;
    }
    return found;
}

/// Keeps a listening registration alive. Tolva asks a listener to stop by setting "stop" in the file, so the
/// file is only touched while it is ours and never rewritten over that flag.
class Presence {
public:
    Presence(AgentIdentity agent, Path listeners)
        : m_agent(std::move(agent)), m_file(ListenerFiles::signIn(m_agent.id, listeners)),
          m_gone(ListenerFiles::gone(m_agent.id, listeners)), m_since(nowSeconds())
    {
    }

    [[nodiscard]] Result<void> begin()
    {
        // An old departure note belongs to an earlier connection: this one is a fresh start.
        (void)Files::remove(m_gone);
        return writeRegistration(m_file, registration(m_agent, "listen", m_since));
    }

    enum class State { listening, disconnected };

    [[nodiscard]] State refresh()
    {
        if (Files::exists(m_gone))
            return State::disconnected;
        const auto object = ListenerFiles::readObject(m_file);
        if (object && Json::boolean(*object, QLatin1String("stop")) == true)
            return State::disconnected;
        const auto pid = object ? Json::integer<qint64>(*object, QLatin1String("pid")) : std::nullopt;
        if (pid == ::getpid()) {
            // A new time is all Tolva reads as a sign of life.
            if (::utimensat(AT_FDCWD, QFile::encodeName(m_file).constData(), nullptr, 0) == 0)
                return State::listening;
        } else if (pid && ListenerFiles::isAlive(*pid)) {
            return State::listening; // another helper of this agent keeps the file fresh
        }
        if (auto written = writeRegistration(m_file, registration(m_agent, "listen", m_since)); !written)
            say(QStringLiteral("could not renew the registration: ") + written.error().message);
        return State::listening;
    }

    /// Leaves the folder as it was before, unless another helper of this agent has taken the file over.
    void end()
    {
        const auto object = ListenerFiles::readObject(m_file);
        if (!object || Json::integer<qint64>(*object, QLatin1String("pid")) == ::getpid())
            (void)Files::remove(m_file);
    }

private:
    AgentIdentity m_agent;
    Path m_file;
    Path m_gone;
    double m_since;
};

void sleepTick()
{
    timespec pause{0, tickMs * 1'000'000};
    ::nanosleep(&pause, nullptr); // a signal cuts it short, which is what we want
}

/// Prints a capture handed to this agent, then a blank line; false when it did not reach the terminal.
bool print(const Path& folder, const HandedWords& handed)
{
    return printHanded(folder, handed, stdout) && std::fputs("\n", stdout) >= 0 && std::fflush(stdout) == 0;
}

} // namespace

void ignoreBrokenPipes()
{
    // A closed terminal shows as a failed write, so that nothing is claimed that the agent did not get.
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

namespace {

} // namespace

int listen(const AgentIdentity& agent)
{
    const auto found = places();
    if (!found)
        return exitFailed;
    Presence presence(agent, found->listeners);
    if (auto begun = presence.begin(); !begun) {
        say(QStringLiteral("could not register: ") + begun.error().message);
        return exitFailed;
    }
    catchSignals();
    say(QStringLiteral("listening as \"%1\" (%2) for captures in %3").arg(agent.label, agent.id, found->library));
    std::fflush(stderr);

    Claims claims(found->library, agent, stderr);
    double lastRefresh = nowSeconds();
    double lastLook = 0;
    while (!interrupted) {
        const double now = nowSeconds();
        if (now - lastRefresh >= refreshEvery) {
            lastRefresh = now;
            if (presence.refresh() == Presence::State::disconnected) {
                presence.end();
                say(QStringLiteral("Tolva disconnected \"%1\"").arg(agent.label));
                return exitDone;
            }
        }
        if (now - lastLook >= lookEvery) {
            lastLook = now;
            bool lost = false;
            (void)claims.deliverWaiting([&lost](const Path& folder, const HandedWords& handed) {
                lost = !print(folder, handed);
                return !lost;
            });
            if (lost) {
                presence.end();
                say(QStringLiteral("the terminal has gone; what was not printed waits for the next listen"));
                return exitFailed;
            }
        }
        sleepTick();
    }
    presence.end();
    say(QStringLiteral("stopped listening"));
    return exitDone;
}

int next(const AgentIdentity& agent)
{
    const auto found = places();
    if (!found)
        return exitFailed;
    const Path file = ListenerFiles::signIn(agent.id, found->listeners);
    const auto existing = ListenerFiles::readObject(file);
    // A disconnected agent stays disconnected until it connects again with `listen`.
    if (!existing && Files::exists(ListenerFiles::gone(agent.id, found->listeners))) {
        say(QStringLiteral("Tolva disconnected \"%1\"; run \"tolva listen\" to connect again").arg(agent.label));
        return exitDisconnected;
    }
    const auto pid = existing ? Json::integer<qint64>(*existing, QLatin1String("pid")) : std::nullopt;
    const bool listening =
        existing && Json::string(*existing, QLatin1String("mode")).value_or(QStringLiteral("listen")) == u"listen" &&
        pid && ListenerFiles::isAlive(*pid);
    if (!listening) {
        const double since =
            existing ? Json::number(*existing, QLatin1String("since")).value_or(nowSeconds()) : nowSeconds();
        if (auto written = writeRegistration(file, registration(agent, "register", since)); !written) {
            say(QStringLiteral("could not register: ") + written.error().message);
            return exitFailed;
        }
    }
    Claims claims(found->library, agent, stderr);
    bool lost = false;
    const int handed = claims.deliverWaiting(
        [&lost](const Path& folder, const HandedWords& words) {
            lost = !printHanded(folder, words, stdout);
            return !lost;
        },
        1);
    if (lost)
        return exitFailed;
    if (handed == 0) {
        say(QStringLiteral("nothing is waiting for \"%1\"").arg(agent.label));
        return exitNothingWaiting;
    }
    return exitDone;
}

} // namespace tolva::helper
