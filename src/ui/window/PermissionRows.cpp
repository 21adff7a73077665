/*
 * Shows what the system grants, one row per permission, without blocking the window.
 * `permissionRows` fills a card with no answer, `checkPermissions` asks on its own queue, and the
 * answer comes back through the main thread to fill the same card again.
 */
#include "ui/window/PermissionRows.h"

#include "base/SerialQueue.h"
#include "platform/Permissions.h"
#include "ui/kit/Colors.h"
#include "ui/kit/WindowParts.h"

#include <QLabel>
#include <QLayout>
#include <QPointer>

#include <optional>

namespace tolva {
namespace {

/// Fills the card with one row per need; with no answer yet every state reads "Checking…".
void fill(QWidget& card, const std::optional<Grants>& grants)
{
    QLayout* stack = card.layout();
    // The card is filled twice, so the rows of the first pass go before the new ones come; a
    // layout item does not own its widget, hence both are deleted.
    while (QLayoutItem* item = stack->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    struct Need {
        QString title;
        bool granted;
        const char* pane;
    };
    const Need needs[] = {
        {QStringLiteral("Microphone"), grants && grants->microphone, Permissions::microphonePane},
        {QStringLiteral("Paste keys"), grants && grants->pasteKeys, Permissions::accessibilityPane},
        {QStringLiteral("Window capture, for marks"), grants && grants->windowCapture, Permissions::screenPane},
    };
    for (const Need& need : needs) {
        // `!grants` is tested first: with no answer yet `granted` is false too, and the row would
        // read as missing in red.
        const QColor tone = !grants ? qColor(Theme::dimmed) : need.granted ? qColor(Theme::green) : qColor(Theme::red);
        const QString state = !grants        ? QStringLiteral("Checking…")
                              : need.granted ? QStringLiteral("Allowed")
                                             : QStringLiteral("Missing");
        auto* stateLabel = WindowParts::label(
            state, grants && !need.granted ? qColor(Theme::red) : qColor(Theme::dimmed), WindowParts::Weight::regular);
        stack->addWidget(WindowParts::row({WindowParts::dotSlot(tone), WindowParts::label(need.title)}, stateLabel));
        if (grants && !need.granted) {
            auto* advice = WindowParts::label({}, qColor(Theme::dimmed), WindowParts::Weight::regular);
            WindowParts::setWrappingText(*advice, Permissions::paneAdvice(QString::fromLatin1(need.pane)), 18);
            stack->addWidget(advice);
        }
    }
}

} // namespace

void checkPermissions(Permissions& permissions, std::function<void(const Grants&)> done)
{
    // A queue of its own: the shared pools may be busy with long work, such as loading a model.
    static SerialQueue& queue = []() -> SerialQueue& {
        SerialQueue& made = SerialQueue::named(".permissions");
        made.leaveAtQuit();
        return made;
    }();
    // `permissions` is captured by reference and read on the queue, while `done` is moved along
    // and called on the main thread, where it may touch widgets.
    queue.async([&permissions, done = std::move(done)]() mutable {
        const Grants grants{permissions.micGranted(), permissions.axGranted(), permissions.screenGranted()};
        runOnMain([grants, done = std::move(done)] { done(grants); });
    });
}

QWidget* permissionRows(Permissions& permissions)
{
    QWidget* card = WindowParts::group({});
    fill(*card, std::nullopt);
    // The page may be rebuilt and its card deleted before the answer is in; the guarded pointer is
    // then null and the answer is dropped.
    checkPermissions(permissions, [card = QPointer<QWidget>(card)](const Grants& grants) {
        if (card)
            fill(*card, grants);
    });
    return card;
}

} // namespace tolva
