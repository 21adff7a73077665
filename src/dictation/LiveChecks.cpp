/*
 * Runs a take's check on the background executor once the take has ended, holding it by take ID
 * until then. The folders of started checks sit in a mutex-guarded set that the queued jobs share.
 */
#include "dictation/LiveChecks.h"

#include "dictation/WordChooser.h"

#include "base/Files.h"

namespace tolva {

void LiveChecks::keep(const std::optional<LiveCheck>& check, ID id, bool ended)
{
    if (!check)
        return;
    if (ended)
        run(*check);
    else
        m_checks[id] = *check;
}

void LiveChecks::ended(ID id)
{
    if (auto check = m_checks.find(id); check != m_checks.end()) {
        const LiveCheck pending = check->second;
        m_checks.erase(check);
        run(pending);
    }
}

void LiveChecks::run(const LiveCheck& check) const
{
    const Path copy = Paths::parent(check.audio);
    {
        // Listed before the job is queued, so removeLeftovers also finds the copy of a check still
        // waiting its turn.
        std::lock_guard lock(m_running->mutex);
        m_running->copies.insert(copy);
    }
    m_background([check, copy, words = m_words, running = m_running] {
        WordChooser::runCheck(check, words);
        std::lock_guard lock(running->mutex);
        running->copies.erase(copy);
    });
}

void LiveChecks::removeLeftovers()
{
    std::set<Path> copies;
    {
        std::lock_guard lock(m_running->mutex);
        copies.swap(m_running->copies);
    }
    for (const Path& copy : copies)
        (void)Files::removeTree(copy);
}

} // namespace tolva
