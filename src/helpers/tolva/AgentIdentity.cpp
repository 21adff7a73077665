/*
 * Fills in folder, host and label first, because an id that was not given is derived from all
 * three.
 */
#include "helpers/tolva/AgentIdentity.h"

#include "agents/ListenerFiles.h"

#include <QCryptographicHash>
#include <QDir>

namespace tolva::helper {

AgentIdentity identity(const QString& id, const QString& label)
{
    AgentIdentity agent;
    agent.cwd = QDir::currentPath();
    agent.host = ListenerFiles::hostName();
    agent.label = label.isEmpty() ? Paths::lastComponent(agent.cwd) : label;
    if (agent.label.isEmpty())
        agent.label = QStringLiteral("agent");
    if (!id.isEmpty()) {
        agent.id = id;
    } else {
        // The line break keeps the parts apart: without it, host "a" with folder "bc" would digest
        // like "ab" with "c".
        const QByteArray place = (agent.host + QLatin1Char('\n') + agent.cwd).toUtf8();
        // Eight hex digits carry the first 32 bits of the hash.
        const QByteArray digest = QCryptographicHash::hash(place, QCryptographicHash::Sha256).toHex().left(8);
        agent.id = ListenerFiles::stem(agent.label) + QLatin1Char('-') + QString::fromLatin1(digest);
    }
    return agent;
}

} // namespace tolva::helper
