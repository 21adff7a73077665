// Delivering a take in its turn, and the chooser bar when it cannot paste.
#include "dictation/Dictation.h"

#include "base/Files.h"
#include "base/Log.h"
#include "dictation/OfferText.h"
#include "dictation/TakeNotes.h"
#include "dictation/WordChooser.h"
#include "records/SessionManifest.h"

namespace tolva {

using CaptureFlow::Phase;

using TakeLog::End;
using namespace TakeNotes;

// ---- Delivery ------------------------------------------------------------------------------------------------

Bar Dictation::barOf(const Delivery& delivery, const QString& text, bool shaped, bool hasInk)
{
    return {.id = delivery.id,
            .dir = delivery.dir,
            .text = text,
            .shaped = shaped,
            .hasInk = hasInk,
            .field = delivery.field,
            .settings = delivery.settings};
}

QList<Path> Dictation::marks(const Path& dir) const
{
    QList<Path> images;
    const auto manifest = SessionManifest::read(dir);
    if (!manifest)
        return images;
    for (const SessionAnnotation& annotation : manifest->annotations) {
        if (auto image = Files::fileInside(dir, annotation.crop); image && Files::exists(*image))
            images.append(*image);
    }
    return images;
}

void Dictation::deliver(const QString& text, bool shaped, const Delivery& delivery, const VoiceRoute::Outcome& route)
{
    const ID id = delivery.id;
    if (m_ended.count(id)) {
        m_delivery.done(id);
        return;
    }
    const QList<Path> images = marks(delivery.dir);
    if (routed(route, text, shaped, images, delivery))
        return;
    if (!delivery.paste) {
        m_delivery.done(id);
        const Bar bar = barOf(delivery, text, shaped, !images.isEmpty());
        if (isCurrent(id))
            showBar(bar, true, std::nullopt);
        else
            end(id, End::kept);
        return;
    }
    std::function<void()> action;
    if (delivery.own) {
        action = m_life.guard([this, text, shaped, delivery, images] {
            const ID take = delivery.id;
            if (m_ended.count(take))
                return;
            if (text.isEmpty() && images.isEmpty()) {
                delivered(PasteOutcome::empty, PasteRefusal::empty, text, shaped, 0, delivery);
                return;
            }
            delivery.own->land(text, images);
            m_delivery.done(take);
            m_view.say(delivery.own->pastes ? QStringLiteral("Pasted into Tolva") : QStringLiteral("Saved"), false);
            end(take, delivery.own->pastes ? End::pasted : End::kept);
            if (isCurrent(take))
                becomeIdle();
        });
    } else {
        action = m_life.guard([this, text, shaped, delivery, images] {
            const ID take = delivery.id;
            if (m_ended.count(take))
                return;
            if (!m_ports.deliverer) {
                delivered(PasteOutcome::offerCopy, PasteRefusal::noTarget, text, shaped,
                          static_cast<int>(images.size()), delivery);
                return;
            }
            const double controlWait =
                isCurrent(take) ? CaptureFlow::currentControlWait : CaptureFlow::behindControlWait;
            const Lifetime::Watch life = m_life.watch();
            m_ports.deliverer->deliver(
                text, delivery.field, delivery.settings.pasteKeys, images, controlWait, !shaped,
                [this, life, take] {
                    if (life.alive() && isCurrent(take))
                        m_view.rest();
                },
                [this, life, text, shaped, delivery,
                 count = static_cast<int>(images.size())](PasteOutcome outcome, std::optional<PasteRefusal> refusal) {
                    if (!life.alive())
                        return;
                    Log::write(QStringLiteral("dictation: insert %1 %2").arg(rawValue(outcome), pasteEnd(refusal)));
                    delivered(outcome, refusal, text, shaped, count, delivery);
                });
        });
    }
    m_delivery.ask(id, std::move(action));
}

void Dictation::delivered(PasteOutcome outcome, std::optional<PasteRefusal> refusal, const QString& text, bool shaped,
                          int marks, const Delivery& delivery)
{
    const QString reason = pasteEnd(refusal);
    const ID id = delivery.id;
    m_delivery.done(id);
    const bool current = isCurrent(id);
    if (outcome == PasteOutcome::sent) {
        QString said = QStringLiteral("Pasted");
        if (const auto app = delivery.field.app(); app && !app->name().isEmpty())
            said = QStringLiteral("Pasted into ") + OfferText::shortened(app->name());
        m_view.say(said, false);
        end(id, End::pasted);
        if (current)
            becomeIdle();
        return;
    }
    if (outcome == PasteOutcome::empty &&
        CaptureFlow::afterWords(false, marks > 0) == CaptureFlow::AfterWords::nothingCaptured) {
        m_trash.toTrash(delivery.dir, QStringLiteral("nothing captured"));
        end(id, End::empty);
        if (current) {
            becomeIdle();
            notify(CaptureFlow::nothingCaptured());
        }
        return;
    }
    if (!current) {
        Log::write(QStringLiteral("dictation: capture %1 kept behind (%2)").arg(id.description(), reason));
        end(id, End::kept);
        return;
    }
    logTake(id, TakeLog::barRefused(id, reason));
    showBar(Bar{.id = id,
                .dir = delivery.dir,
                .text = text,
                .shaped = shaped,
                .hasInk = marks > 0,
                .field = delivery.field.withoutField(),
                .settings = delivery.settings},
            false, std::nullopt);
    if (outcome != PasteOutcome::offerCopy)
        return;
    alert(refusal && focusMoved(*refusal) ? QStringLiteral("Focus moved. Copy instead.")
                                          : QStringLiteral("Couldn't paste. Copy instead."));
}

void Dictation::turnGivenUp(ID stuck, ID waiter)
{
    Log::write(QStringLiteral("dictation: capture %1 did not paste in %2 s; kept, and %3 goes on")
                   .arg(stuck.description())
                   .arg(static_cast<int>(CaptureFlow::turnWithin))
                   .arg(waiter.description()));
    end(stuck, End::kept);
    if (isCurrent(stuck))
        becomeIdle();
    if (!isCapturing())
        alert(CaptureFlow::keptTooLong());
}

void Dictation::showBar(const Bar& bar, bool check, const std::optional<QString>& paste)
{
    m_bar.hold(bar);
    setPhase(Phase::bar);
    m_bar.showChooser(paste, false, check);
}

} // namespace tolva
