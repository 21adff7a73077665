/*
 * Turns the live listener list into the agents a take can name or offer, and hands a capture
 * folder to one of them. The lookups ask the directory afresh at each call, so two calls in a row
 * may differ. Without a directory they come back empty, while `send` still stamps the folder and
 * leaves out the record and the wake-up.
 */
#include "dictation/AgentOffers.h"

#include "agents/CaptureSeal.h"
#include "base/Files.h"
#include "base/Json.h"
#include "dictation/TakeMeta.h"
#include "library/Library.h"
#include "records/CaptureMeta.h"
#include "records/Transcript.h"

#include <QDateTime>

namespace tolva {

QList<DictationView::Agent> AgentOffers::offered() const
{
    QList<DictationView::Agent> agents;
    if (!m_agents)
        return agents;
    for (const auto& listener : m_agents->live()) {
        if (!listener.stopping)
            agents.append({listener.id, listener.label});
    }
    return agents;
}

QStringList AgentOffers::labels() const
{
    QStringList labels;
    for (const auto& agent : offered())
        labels.append(agent.label);
    return labels;
}

bool AgentOffers::isOffered(const QString& id) const
{
    const auto agents = offered();
    return std::any_of(agents.begin(), agents.end(), [&](const auto& agent) { return agent.id == id; });
}

std::optional<QString> AgentOffers::idFor(const QString& label) const
{
    std::optional<QString> found;
    for (const auto& agent : offered()) {
        if (agent.label.compare(label, Qt::CaseInsensitive) != 0)
            continue;
        // A second match makes the name ambiguous: with agents labelled "Api" and "api", a spoken
        // "API" gives none instead of the first in the list.
        if (found)
            return std::nullopt;
        found = agent.id;
    }
    return found;
}

std::optional<QString> AgentOffers::labelOf(const QString& id) const
{
    if (!m_agents)
        return std::nullopt;
    // Reads the live list itself, not `offered()`, so an agent that began stopping after it was
    // chosen still has its label.
    for (const auto& listener : m_agents->live()) {
        if (listener.id == id)
            return listener.label;
    }
    return std::nullopt;
}

namespace {

bool isReady(const Path& dir)
{
    const auto meta = Json::readObject(CaptureMeta::path(dir));
    return meta && Json::boolean(*meta, CaptureMeta::Key::sessionReady) == true;
}

} // namespace

Result<void> AgentOffers::send(const Path& dir, const QString& agent, AgentDirectory* agents,
                               const std::optional<HandedWords>& shown)
{
    // Only words Tolva made, or the person saw, are handed on: never what the folder's files say by now.
    std::optional<HandedWords> handed = shown ? shown : CaptureSeal::made(dir);
    // Read once, before the stamp, so that the refusal here and the marking further down go by the
    // same answer. Past this check, a ready capture is sure to have a value in `handed`.
    const bool ready = isReady(dir);
    if (ready && !handed)
        return failure(Error::plain(QStringLiteral("This capture was not recorded here: open it to send it")));
    const Path claim = Paths::join(dir, QStringLiteral("claim.json"));
    auto stamped = TakeMeta::write(
        dir,
        {{CaptureMeta::Key::target, agent}, {CaptureMeta::Key::awaitingPick, false}, {CaptureMeta::Key::held, false}},
        TakeMeta::Hold::releasing, [claim]() -> Result<void> {
            // A missing claim file counts as success; a removal that fails is handed back to the
            // write as its result.
            if (Files::exists(claim))
                return Files::remove(claim);
            return {};
        });
    if (!stamped)
        return stamped;
    if (agents)
        agents->recordSent(agent, dir, QDateTime::currentDateTimeUtc());
    if (!ready)
        return {};
    // The mark comes before the wake-up, so an agent is not woken for a folder whose mark could
    // not be written.
    if (auto marked = CaptureSeal::write(dir, agent, *handed); !marked)
        return marked;
    if (agents)
        agents->wake(agent, dir);
    return {};
}

std::optional<Path> AgentOffers::lastCapture(const Path& library, const Path& dir)
{
    const QString skip = Paths::lastComponent(dir);
    // The first folder that passes every test is returned, so "newest" rests on the order in which
    // the library lists its recordings.
    for (const Path& capture : Library::recordings(library)) {
        const QString name = Paths::lastComponent(capture);
        if (name == skip || name.contains(QLatin1String("-note-")))
            continue;
        const auto meta = Json::readObject(CaptureMeta::path(capture));
        if (!meta || Json::string(*meta, CaptureMeta::Key::kind) == QStringLiteral("peer_note") ||
            Json::boolean(*meta, CaptureMeta::Key::sessionReady) != true ||
            meta->contains(CaptureMeta::Key::voiceCommand))
            continue;
        // A folder another program put in the library, with any name, is never "the last one".
        if (!CaptureSeal::made(capture))
            continue;
        return capture;
    }
    return std::nullopt;
}

} // namespace tolva
