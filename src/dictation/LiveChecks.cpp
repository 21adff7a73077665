#include "dictation/LiveChecks.h"

#include "dictation/WordChooser.h"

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
    m_background([check, words = m_words] { WordChooser::runCheck(check, words); });
}

} // namespace tolva
