#include "ui/kit/FirstMouseSwitch.h"

#include "settings/Theme.h"
#include "ui/kit/Colors.h"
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

/// What assistive technology sees of a switch: a check box that is on or off. Both its press and its toggle go
/// through a click, as the mouse and the keys do, so that the page writes the setting whichever one is sent.
class SwitchAccessible : public QAccessibleWidget {
public:
    explicit SwitchAccessible(FirstMouseSwitch* view) : QAccessibleWidget(view, QAccessible::CheckBox) {}

    [[nodiscard]] QStringList actionNames() const override { return {pressAction(), toggleAction()}; }
    void doAction(const QString& name) override
    {
        auto* view = static_cast<FirstMouseSwitch*>(widget());
        // A disabled switch changes nothing; the action still counts as done.
        if ((name == pressAction() || name == toggleAction()) && view->isEnabled())
            view->click();
    }
    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = static_cast<FirstMouseSwitch*>(widget())->isChecked();
        return s;
    }
    [[nodiscard]] QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return static_cast<FirstMouseSwitch*>(widget())->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* switchFactory(const QString&, QObject* object)
{
    if (auto* view = qobject_cast<FirstMouseSwitch*>(object))
        return new SwitchAccessible(view);
    return nullptr;
}

} // namespace

FirstMouseSwitch::FirstMouseSwitch(QWidget* parent) : QAbstractButton(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(switchFactory);
        return true;
    }();
    (void)installed;
    setCheckable(true);
    KeyFocus::takeTabs(*this);
    setFixedSize(sizeHint());
}

void FirstMouseSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? qColor(Theme::blue) : qColor(Theme::meterOff));
    if (!isEnabled())
        painter.setOpacity(0.5);
    painter.drawRoundedRect(track, 10, 10);
    painter.setBrush(Qt::white);
    const double knobX = isChecked() ? width() - 18 : 2;
    painter.drawEllipse(QRectF(knobX, 2, 16, 16));
    if (hasFocus()) {
        painter.setOpacity(1);
        painter.setPen(QPen(Look::focusRing(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(1, 1, -1, -1), 9, 9);
    }
}

void FirstMouseSwitch::mousePressEvent(QMouseEvent* event)
{
    // The switch acts on the press itself, with no drag tracking.
    if (event->button() == Qt::LeftButton && isEnabled())
        click();
    event->accept();
}

void FirstMouseSwitch::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void FirstMouseSwitch::keyPressEvent(QKeyEvent* event)
{
    if (!KeyFocus::pressOnKey(*event, [this] {
            if (isEnabled())
                click();
        }))
        QAbstractButton::keyPressEvent(event);
}

void FirstMouseSwitch::focusInEvent(QFocusEvent* event)
{
    // A click never leaves a control with the keyboard focus; Tab does.
    if (!KeyFocus::refuseClickFocus(*this, *event))
        QAbstractButton::focusInEvent(event);
}

} // namespace tolva
