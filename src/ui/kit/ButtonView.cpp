/*
 * Turns mouse, key and accessibility input into one call, press(), which runs the stored action if
 * there is one. paintEvent() lets the subclass draw its row, then lays the focus ring over it.
 * Enter and leave events keep the hover flag that subclasses read while drawing, and ask for a
 * repaint.
 */
#include "ui/kit/ButtonView.h"

#include "ui/kit/KeyFocus.h"
#include "ui/kit/Look.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tolva {
namespace {

/// Presents a row to assistive technologies as a button whose press runs its action.
class ButtonViewAccessible : public QAccessibleWidget {
public:
    explicit ButtonViewAccessible(ButtonView* view) : QAccessibleWidget(view, QAccessible::Button) {}
    [[nodiscard]] QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            static_cast<ButtonView*>(widget())->press();
    }
    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // Both flags come from dynamic properties, looked up by name; a property that was never
        // set reads as false.
        s.selected = widget()->property("selected").toBool();
        s.selectable = widget()->property("selectable").toBool();
        return s;
    }
};

QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (auto* view = qobject_cast<ButtonView*>(object))
        return new ButtonViewAccessible(view);
    // Null lets Qt go on to its other factories, so widgets of other kinds keep their own
    // interfaces.
    return nullptr;
}

} // namespace

ButtonView::ButtonView(const QString& label, std::function<void()> action, QWidget* parent)
    : QWidget(parent), m_action(std::move(action))
{
    // The static's initializer runs once, so the first view built installs the factory for all
    // later ones.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
    setAccessibleName(label);
    KeyFocus::takeTabs(*this);
    setAttribute(Qt::WA_Hover);
}

void ButtonView::press()
{
    if (m_action)
        m_action();
}

void ButtonView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintRow(painter);
    if (hasFocus()) {
        painter.setPen(QPen(Look::focusRing(), 2));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the 2-pixel pen, so that the widget's edge doesn't clip the ring.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), m_focusRadius, m_focusRadius);
    }
}

// The press itself does nothing and is kept from the window, which would otherwise move.
void ButtonView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void ButtonView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Qt sends the release to the widget that took the press even if the pointer has left it, so
    // dragging off before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        press();
}

void ButtonView::keyPressEvent(QKeyEvent* event)
{
    // Other keys go to QWidget, which ignores them so that they reach the parent.
    if (!KeyFocus::pressOnKey(*event, [this] { press(); }))
        QWidget::keyPressEvent(event);
}

void ButtonView::focusInEvent(QFocusEvent* event)
{
    if (!KeyFocus::refuseClickFocus(*this, *event))
        QWidget::focusInEvent(event);
}

void ButtonView::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void ButtonView::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

} // namespace tolva
