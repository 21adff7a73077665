/*
 * Translates between the controller's AgentDirectory and the static functions of Agents, keeping
 * no state of its own: live() builds a new list at each call.
 */
#include "app/ListenerAgents.h"

#include "agents/Agents.h"

namespace tolva {

QList<AgentDirectory::Listener> ListenerAgents::live()
{
    QList<Listener> listeners;
    for (const Agents::Listener& agent : Agents::live())
        listeners.append({agent.id, agent.label, agent.stopping});
    return listeners;
}

void ListenerAgents::wake(const QString& target, const Path& folder) { Agents::wake(target, folder); }

void ListenerAgents::recordSent(const QString& id, const Path& folder, const QDateTime& at)
{
    Agents::noteSent(id, Agents::Delivery{folder, at});
}

} // namespace tolva
