/*
 * Carries out the copy, send and discard offers for a take and reports back through the two hooks.
 * hold stores a take, but the actions work on the Bar or folder passed to them, not on the stored
 * one. Copy and a successful send end the take; trash never does, and its outcome arrives later in
 * a callback.
 */
#include "dictation/OfferBar.h"

#include "base/Log.h"
#include "dictation/Deliverer.h"
#include "dictation/DictationView.h"
#include "dictation/OfferText.h"
#include "dictation/TakeNotes.h"

namespace tolva {

using TakeLog::End;
using namespace TakeNotes;

OfferBar::OfferBar(Ports ports, Hooks hooks) : m_ports(ports), m_hooks(std::move(hooks)) {}

void OfferBar::hold(const Bar& bar)
{
    askTrust(bar.field);
    m_bar = bar;
}

void OfferBar::askTrust(const PasteField& field) const
{
    // Only a refusal for lack of trust leads to a request; any other miss passes silently.
    if (field.miss() == PasteRefusal::untrusted && m_ports.deliverer)
        m_ports.deliverer->requestTrustOnce();
}

qsizetype OfferBar::showChooser(const std::optional<QString>& paste, bool resume, bool check) const
{
    const QList<DictationView::Agent> agents = m_ports.agents->offered();
    m_ports.view.chooser(agents, paste, resume, check);
    return agents.size();
}

void OfferBar::copy(const Bar& bar) const
{
    const QString text = OfferText::copyText(bar.text, bar.dir, bar.hasInk);
    // The folder goes along only when the take has ink; otherwise the text is copied alone.
    if (m_ports.deliverer)
        m_ports.deliverer->copyTranscript(text, bar.hasInk ? std::optional<Path>(bar.dir) : std::nullopt);
    Log::write(QStringLiteral("dictation: copy ") + nameOf(bar.dir));
    m_hooks.end(bar.id, End::copied);
}

void OfferBar::trash(const Path& dir) const
{
    m_ports.trash->trash(dir, m_life.guard([this, dir](std::optional<Error> error, double ms) {
        // Only slow moves are logged: 99.6 ms stays silent, while 140.3 ms is written as 140ms.
        if (ms >= 100)
            Log::write(
                QStringLiteral("chooser: trash took %1ms, off the main thread").arg(QString::number(ms, 'f', 0)));
        if (error) {
            Log::write(QStringLiteral("dictation: cancel could not discard %1: %2").arg(nameOf(dir), error->message));
            m_hooks.alert(QStringLiteral("Could not discard. Capture saved."));
            return;
        }
        Log::write(QStringLiteral("dictation: cancel discarded ") + nameOf(dir));
    }));
}

bool OfferBar::send(const Bar& bar, const QString& id, bool quiet) const
{
    const Result<void> sent = Log::timed("send stamp", [&] { return m_ports.agents->send(bar.dir, id); });
    // Returning here skips the end hook, so a failed send does not end the take; quiet suppresses
    // the alert but not the log entry.
    if (!sent) {
        Log::failed(QStringLiteral("dictation: send failed"), sent.error());
        if (!quiet)
            m_hooks.alert(QStringLiteral("Could not send. Capture saved."));
        return false;
    }
    Log::write(QStringLiteral("dictation: send %1 \u2192 %2").arg(nameOf(bar.dir), id));
    m_hooks.end(bar.id, End::sent);
    return true;
}

QString OfferBar::sentNotice(const QString& id) const
{
    const std::optional<QString> label = m_ports.agents->labelOf(id);
    // An agent without a known label gets the plain notice.
    return label ? QStringLiteral("Sent to ") + OfferText::shortened(*label) : QStringLiteral("Sent");
}

} // namespace tolva
