// The lumo's notices and its announcements to screen readers.
#include "ui/lumo/VoiceSphere.h"

#include "ui/lumo/HoverLabel.h"

#include <QAccessible>
#include <QCoreApplication>

#include <ctime>

namespace tolva {
namespace {

/// Seconds on the monotonic clock that input events are stamped with.
double monotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

void VoiceSphere::announce(const QString& text, Notice notice)
{
    m_noticeTimer.stop();
    m_noticeTimer.disconnect();
    m_notices.show(text, notice == Notice::error ? NoticeBoard::Kind::error : NoticeBoard::Kind::ordinary,
                   monotonicNow());
    m_label->setText(text);
    m_label->show();
    layoutPanel(m_shellWidth, false);
    say(text, notice == Notice::error ? Urgency::urgent : Urgency::polite);
    syncParked(0);
    if (notice == Notice::ordinary) {
        connect(&m_noticeTimer, &QTimer::timeout, this, [this, text] {
            if (m_notices.expires(text))
                noticeGone();
        });
        m_noticeTimer.start(static_cast<int>(NoticeBoard::ordinarySeconds * 1000));
    }
}

void VoiceSphere::clearNotice()
{
    m_noticeTimer.stop();
    m_notices.clear();
}

void VoiceSphere::noticeGone()
{
    clearNotice();
    refreshLabel();
    layoutPanel(m_shellWidth, false);
    syncParked(0);
    if (m_mode == Mode::rest)
        settleHome();
}

void VoiceSphere::personActed(double time)
{
    if (!m_notices.holdsNotice())
        return;
    if (m_notices.personActed(time))
        noticeGone();
}

void VoiceSphere::say(const QString& text, Urgency urgency)
{
    // Nothing is queued unless a screen reader listens.
    if (!QAccessible::isActive())
        return;
    if (m_notices.say(text, urgency == Urgency::urgent ? NoticeBoard::Urgency::urgent : NoticeBoard::Urgency::polite) &&
        !m_flushQueued) {
        m_flushQueued = true;
        QMetaObject::invokeMethod(this, &VoiceSphere::flushSpeech, Qt::QueuedConnection);
    }
}

void VoiceSphere::flushSpeech()
{
    m_flushQueued = false;
    const auto batch = m_notices.flush();
    if (!batch)
        return;
    // The label carries the words; an alert on it makes the screen reader speak them at once, a name change
    // lets it read them when it is free.
    m_label->setAccessibleName(batch->text);
    m_label->setAccessibleDescription(batch->text);
    QAccessibleEvent named(m_label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent alert(m_label, batch->urgency == NoticeBoard::Urgency::urgent ? QAccessible::Alert
                                                                                   : QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&alert);
}

} // namespace tolva
