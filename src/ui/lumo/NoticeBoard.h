#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tolva {

/// What the lumo tells the person: the notice on its label (an ordinary one goes after 3 s, an error stays until
/// the person acts after it appeared) and the announcements waiting for the screen reader, sent in batches.
class NoticeBoard {
public:
    enum class Kind { ordinary, error };
    enum class Urgency { polite, urgent };

    static constexpr double ordinarySeconds = 3;

    struct Announcement {
        QString text;
        Urgency urgency;
    };

    /// Shows `text`, replacing any notice; `now` is the time on the input events' clock, in seconds.
    void show(const QString& text, Kind kind, double now);
    void clear();
    /// The person did something at `time`: an error notice that appeared before it goes. True when it went.
    bool personActed(double time);
    /// Whether an ordinary notice's time is up for `text` (a later notice is left alone).
    [[nodiscard]] bool expires(const QString& text) const { return m_text == text && !m_stays; }

    [[nodiscard]] const std::optional<QString>& text() const { return m_text; }
    [[nodiscard]] bool holdsNotice() const { return m_stays && m_text.has_value(); }

    /// Queues an announcement; true when this starts a batch, so the owner schedules one flush.
    bool say(const QString& text, Urgency urgency);
    /// The waiting batch as one announcement (trailing periods dropped, joined with ". "), emptied.
    [[nodiscard]] std::optional<Announcement> flush();

private:
    std::optional<QString> m_text;
    bool m_stays = false;
    double m_at = 0;
    QStringList m_speech;
    bool m_urgent = false;
};

} // namespace tolva
