#include "agents/Agents.h"

#include "agents/ListenerFiles.h"
#include "agents/ShellQuote.h"
#include "base/AppInfo.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/Text.h"
#include "base/Time.h"
#include "settings/Settings.h"

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace tolva::Agents {
namespace {

constexpr qsizetype keptErrorCharacters = 400;

/// The listener folder's small files are rewritten in place: the helper on the other side keeps its own
/// file open by name, and a reader that catches a half-written file skips it until the next look. Other programs
/// write into that folder too, so a link or a FIFO planted under one of these names is refused, never followed,
/// and so is the folder itself when it is a link.
Result<void> writeInPlace(const Path& path, const QByteArray& bytes)
{
    if (!Files::isOwnFolder(Paths::parent(path)))
        return failure(Error::system(ELOOP, QStringLiteral("could not write ") + path +
                                                QStringLiteral(" (its folder is not a folder of ours)")));
    return Files::writeInPlace(path, bytes);
}

Result<void> writeObject(const Path& path, const QJsonObject& object)
{
    auto bytes = Json::write(object, Json::Form::compact);
    if (!bytes)
        return failure(bytes.error());
    return writeInPlace(path, *bytes);
}

QString lastCharacters(const QString& text, qsizetype count)
{
    const QStringList characters = Text::graphemes(text);
    if (characters.size() <= count)
        return text;
    return characters.mid(characters.size() - count).join(QString());
}

std::mutex sentMutex;
std::map<QString, Delivery>& sentMap()
{
    static std::map<QString, Delivery> sent;
    return sent;
}

} // namespace

Path listenersDir() { return Paths::join(Settings::saveDirURL(), QStringLiteral(".listeners")); }

std::optional<WakeResult> lastWake(const QString& id)
{
    const auto object = ListenerFiles::readObject(ListenerFiles::wake(id, listenersDir()));
    if (!object)
        return std::nullopt;
    const auto at = Json::number(*object, QLatin1String("at"));
    if (!at)
        return std::nullopt;
    // An "exit" beyond 32 bits was not written by us; it reads as no exit status rather than a wrong one.
    return WakeResult{Time::fromSeconds(*at), Json::integer<int32_t>(*object, QLatin1String("exit")),
                      Json::string(*object, QLatin1String("error")).value_or(QString())};
}

void recordWake(const QString& id, std::optional<int32_t> exit, const QString& error)
{
    QJsonObject object{{QStringLiteral("at"), Time::toSeconds(QDateTime::currentDateTimeUtc())}};
    if (exit)
        object.insert(QStringLiteral("exit"), *exit);
    if (!error.isEmpty())
        object.insert(QStringLiteral("error"), lastCharacters(error, keptErrorCharacters));
    (void)writeObject(ListenerFiles::wake(id, listenersDir()), object);
}

QList<Listener> live()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<Listener> out;
    for (const auto& row : ListenerFiles::rows(listenersDir())) {
        if (!row.present(now))
            continue;
        out << Listener{row.id,   row.label, row.cwd,  row.pid,  Time::fromSeconds(row.since),
                        row.mode, row.seen,  row.wake, row.stop, lastWake(row.id),
                        row.host};
    }
    std::stable_sort(out.begin(), out.end(), [](const Listener& a, const Listener& b) { return a.label < b.label; });
    return out;
}

QString label(const QString& id, const QList<Listener>& listeners)
{
    for (const auto& listener : listeners)
        if (listener.id == id)
            return listener.label;
    return id;
}

bool isStopping(const QString& id)
{
    const auto object = ListenerFiles::readObject(ListenerFiles::signIn(id, listenersDir()));
    return object && Json::boolean(*object, QLatin1String("stop")).value_or(false);
}

void disconnect(const QString& id)
{
    const Path folder = listenersDir();
    if (auto made = Files::makeOwnFolder(folder); !made) {
        Log::write(QStringLiteral("disconnect: could not use the listener folder: ") + made.error().message);
        return;
    }
    const QJsonObject departure{{QStringLiteral("at"), Time::toSeconds(QDateTime::currentDateTimeUtc())},
                                {QStringLiteral("id"), id}};
    if (auto written = writeObject(ListenerFiles::gone(id, folder), departure); !written)
        Log::write(QStringLiteral("disconnect: could not mark %1 as gone: %2").arg(id, written.error().message));

    const Path registration = ListenerFiles::signIn(id, folder);
    if (auto object = ListenerFiles::readObject(registration);
        object && Json::string(*object, QLatin1String("mode")) == u"listen") {
        object->insert(QStringLiteral("stop"), true);
        if (auto bytes = Json::write(*object, Json::Form::compact)) {
            // The listening helper sees the flag on its next look and ends itself.
            if (auto written = writeInPlace(registration, *bytes); written)
                Log::write(QStringLiteral("disconnect: asked %1 to stop").arg(id));
            else
                Log::write(QStringLiteral("disconnect: could not ask %1 to stop: %2").arg(id, written.error().message));
            return;
        }
    }
    // A registration that is already gone counts as removed; any other failure leaves the agent connected.
    if (auto removed = Files::remove(registration); removed || !Files::exists(registration))
        Log::write(QStringLiteral("disconnect: removed %1").arg(id));
    else
        Log::write(QStringLiteral("disconnect: could not remove %1: %2").arg(id, removed.error().message));
}

void wake(const QString& target, const Path& /*folder*/)
{
    const auto agents = live();
    const auto it = std::find_if(agents.begin(), agents.end(), [&](const Listener& l) { return l.id == target; });
    if (it == agents.end())
        return;
    // A listening helper takes the capture up by itself; there is nobody else to tell.
    if (!it->wake || it->stopping)
        return;
    if (Files::exists(ListenerFiles::gone(target, listenersDir())))
        return;
    // A wake command is a line of shell that another program left in a shared folder: it is never run.
    const bool here = it->host && *it->host == ListenerFiles::hostName();
    recordWake(target, -2,
               here ? QStringLiteral("Legacy shell wake commands are disabled. The recording remains available to "
                                     "listen or next.")
                    : QStringLiteral("Wake disabled: this registration has a different or unknown host."));
    Log::write(QStringLiteral("wake disabled: ") + it->label);
}

QString connectCommand() { return connectCommand(AppInfo::helperPath(QStringLiteral("tolva"))); }

QString connectCommand(const Path& helper) { return shellQuoted(helper) + QStringLiteral(" listen"); }

void noteSent(const QString& id, const Delivery& delivery)
{
    std::lock_guard lock(sentMutex);
    sentMap()[id] = delivery;
}

std::map<QString, Delivery> lastSent()
{
    std::lock_guard lock(sentMutex);
    return sentMap();
}

} // namespace tolva::Agents
