/*
 * Turns mouse events into press, click, drag and secondary callbacks, each of which may be unset.
 * A left press goes through beginPress(), considerDrag() and finishUp(), which share the point
 * where it went down; that point being set is what marks a press as under way. Assistive
 * technologies take a shorter path that calls the down and up callbacks directly.
 */
#include "ui/lumo/SphereShell.h"

#include "ui/lumo/SphereLayerView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>

#include <cmath>

namespace tolva {
namespace {

/// Tells assistive technologies that the body is a button, present only while clicks on it count.
class ShellAccessible : public QAccessibleWidget {
public:
    explicit ShellAccessible(SphereShell* shell) : QAccessibleWidget(shell, QAccessible::Button) {}
    [[nodiscard]] QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            static_cast<SphereShell*>(widget())->accessibilityPress();
    }
    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = false;
        // Read afresh at each query, so the button follows the flag without being told of changes.
        s.disabled = !static_cast<SphereShell*>(widget())->acceptsSpeakClicks;
        return s;
    }
};

QAccessibleInterface* shellFactory(const QString& className, QObject* object)
{
    // Qt passes the class name with its namespace, so the string must change with the class.
    // Returning null leaves other classes to other factories.
    if (className == QLatin1String("tolva::SphereShell") && object->isWidgetType())
        return new ShellAccessible(static_cast<SphereShell*>(object));
    return nullptr;
}

} // namespace

SphereShell::SphereShell(QWidget* parent) : QWidget(parent), m_light(new SphereLayerView(this))
{
    // The static's initialiser runs once, so the factory is installed with the first shell and not
    // again for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(shellFactory);
        return true;
    }();
    (void)installed;
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    m_light->setWatchesMainThread(true);
}

void SphereShell::resizeEvent(QResizeEvent*) { m_light->setGeometry(rect()); }

void SphereShell::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        return;
    if (event->button() != Qt::LeftButton)
        return;
    // Control is read at the press alone. The down point stays unset, so moves start no drag, and
    // the release is a secondary click even if Control has been let go by then.
    m_secondaryPress = event->modifiers().testFlag(Qt::ControlModifier);
    if (m_secondaryPress)
        return;
    beginPress(event->globalPosition());
}

void SphereShell::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons().testFlag(Qt::LeftButton))
        considerDrag(event->globalPosition());
}

void SphereShell::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        if (onSecondary)
            onSecondary();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (m_secondaryPress) {
        m_secondaryPress = false;
        if (onSecondary)
            onSecondary();
        return;
    }
    finishUp();
}

void SphereShell::beginPress(QPointF at)
{
    // A new press closes a drag that is still open, so each begun drag gets its end.
    if (m_dragging && onDragEnded)
        onDragEnded();
    m_dragging = false;
    m_moved = false;
    // Both permissions are taken at the press; a change to allowsMove halfway does not alter the
    // gesture.
    m_moveArmed = allowsMove;
    m_pressCounts = acceptsSpeakClicks;
    m_downAt = at;
    // Called last, when the state is complete, so the callback already sees pressing() as true.
    if (acceptsSpeakClicks && onDown)
        onDown();
}

void SphereShell::considerDrag(QPointF at)
{
    if (!m_downAt)
        return;
    // A move of 3 by 4 is 5 away and passes the slop, while exactly 4 does not. Once set, m_moved
    // stays: coming back to the start, or not being allowed to move, does not turn the press into
    // a click again.
    if (!m_moved && std::hypot(at.x() - m_downAt->x(), at.y() - m_downAt->y()) > dragSlop) {
        m_moved = true;
        if (m_moveArmed) {
            m_dragging = true;
            if (onDragBegan)
                onDragBegan();
        }
    }
    if (m_dragging && onDrag)
        onDrag(at);
}

void SphereShell::finishUp()
{
    if (!m_downAt)
        return;
    // Cleared before the callbacks, which therefore see pressing() as false.
    m_downAt.reset();
    if (m_dragging) {
        m_dragging = false;
        if (onDragEnded)
            onDragEnded();
        return;
    }
    // Clicks must count both at the press and at the release. A press that turns into a drag gets
    // onDown but no onUp.
    if (!m_moved && m_pressCounts && acceptsSpeakClicks && onUp)
        onUp();
}

bool SphereShell::accessibilityPress()
{
    if (!acceptsSpeakClicks || m_downAt)
        return false;
    if (onDown)
        onDown();
    if (onUp)
        onUp();
    return true;
}

void SphereShell::enterEvent(QEnterEvent*) { setHovered(true); }
void SphereShell::leaveEvent(QEvent*) { setHovered(false); }

void SphereShell::setHovered(bool on)
{
    if (m_hovered == on)
        return;
    m_hovered = on;
    if (onHover)
        onHover();
}

} // namespace tolva
