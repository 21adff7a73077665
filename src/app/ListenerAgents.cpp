#include "app/ListenerAgents.h"

#include "agents/Agents.h"
#include "agents/CaptureSeal.h"
#include "base/Json.h"
#include "base/Log.h"
#include "cleanup/CleanupRecords.h"
#include "records/DictationMeta.h"
#include "records/Transcript.h"

namespace tolva {

QList<AgentDirectory::Listener> ListenerAgents::live()
{
    QList<Listener> listeners;
    for (const Agents::Listener& agent : Agents::live())
        listeners.append({agent.id, agent.label, agent.stopping});
    return listeners;
}

namespace {

/// The helper hands an agent only a capture that carries the app's mark: it is made here, for the words the
/// agent will get, each time a finished capture goes to an agent.
void mark(const QString& target, const Path& folder)
{
    if (auto marked = CaptureSeal::write(folder, target, Cleanup::pastedText(folder)); !marked)
        Log::write(QStringLiteral("agents: could not mark %1 for %2: %3")
                       .arg(Paths::lastComponent(folder), target, marked.error().message));
}

} // namespace

void ListenerAgents::wake(const QString& target, const Path& folder)
{
    mark(target, folder);
    Agents::wake(target, folder);
}

void ListenerAgents::markWhenSent(const Path& folder)
{
    const auto meta = Json::readObject(Transcript::metaPath(folder));
    if (!meta || Json::boolean(*meta, DictationMeta::Key::sessionReady) != true)
        return;
    if (const auto target = Json::string(*meta, QLatin1StringView("target")); target && !target->isEmpty())
        mark(*target, folder);
}

void ListenerAgents::recordSent(const QString& id, const Path& folder, const QDateTime& at)
{
    Agents::noteSent(id, Agents::Delivery{folder, at});
}

} // namespace tolva
