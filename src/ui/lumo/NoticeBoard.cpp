/*
 * Holds the current notice and, apart from it, a queue of texts to be spoken. It has no timer, so
 * the owner supplies times and calls flush.
 */
#include "ui/lumo/NoticeBoard.h"

namespace tolva {

void NoticeBoard::show(const QString& text, Kind kind, double now)
{
    m_text = text;
    m_stays = kind == Kind::error;
    m_at = now;
}

void NoticeBoard::clear()
{
    m_text.reset();
    m_stays = false;
}

bool NoticeBoard::personActed(double time)
{
    // Strictly later: an action at the very time the error appeared leaves it standing.
    if (!m_stays || !m_text || !(time > m_at))
        return false;
    clear();
    return true;
}

bool NoticeBoard::say(const QString& text, Urgency urgency)
{
    const bool starts = m_speech.isEmpty();
    // A repeated text is queued once but can still make the batch urgent.
    if (!m_speech.contains(text))
        m_speech.append(text);
    if (urgency == Urgency::urgent)
        m_urgent = true;
    return starts;
}

std::optional<NoticeBoard::Announcement> NoticeBoard::flush()
{
    if (m_speech.isEmpty())
        return std::nullopt;
    QStringList parts;
    for (QString text : m_speech) {
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        parts.append(text);
    }
    Announcement batch{parts.join(QStringLiteral(". ")), m_urgent ? Urgency::urgent : Urgency::polite};
    m_speech.clear();
    m_urgent = false;
    return batch;
}

} // namespace tolva
