#include "ui/kit/KeyFocus.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QVariant>
#include <QWidget>

namespace tolva::KeyFocus {

bool isPress(const QKeyEvent& event)
{
    if (event.isAutoRepeat())
        return false;
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const int key = event.key();
    return key == Qt::Key_Return || key == Qt::Key_Space || key == Qt::Key_Enter;
}

bool pressOnKey(const QKeyEvent& event, const std::function<void()>& press)
{
    if (!isPress(event))
        return false;
    press();
    return true;
}

namespace {

/// Marks a control that Tab reached, so that it may have the focus back when its window is active again or a
/// menu it opened closes.
constexpr char reachedByKeys[] = "tolva.reachedByKeys";

/// Whether a Tab or Backtab press is being delivered now. Qt also gives the focus "by Tab" when the focused widget
/// goes away or a page of a stack changes; only the key itself counts as the person moving the focus.
class TabWatch : public QObject {
public:
    bool tabbing = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            tabbing = key == Qt::Key_Tab || key == Qt::Key_Backtab;
            break;
        }
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: tabbing = false; break;
        default: break;
        }
        return false;
    }
};

TabWatch& tabWatch()
{
    static TabWatch* watch = [] {
        auto* made = new TabWatch;
        if (QCoreApplication* app = QCoreApplication::instance()) {
            made->setParent(app);
            app->installEventFilter(made);
        }
        return made;
    }();
    return *watch;
}

} // namespace

void takeTabs(QWidget& control)
{
    control.setFocusPolicy(Qt::TabFocus);
    (void)tabWatch();
}

bool refuseClickFocus(QWidget& control, const QFocusEvent& event)
{
    const bool byTab = event.reason() == Qt::TabFocusReason || event.reason() == Qt::BacktabFocusReason;
    if (byTab && tabWatch().tabbing) {
        control.setProperty(reachedByKeys, true);
        return false;
    }
    // A window that opens or comes forward, a page that changes or a menu that closes hands the focus on; only a
    // control the person moved to with Tab keeps it. A click never leaves one focused.
    if (event.reason() != Qt::MouseFocusReason && control.property(reachedByKeys).toBool())
        return false;
    control.setProperty(reachedByKeys, false);
    control.clearFocus();
    return true;
}

} // namespace tolva::KeyFocus
