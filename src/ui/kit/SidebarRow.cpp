/*
 * Draws a sidebar entry by hand: a rounded fill when selected or hovered, then the icon and the
 * title in one shared ink colour. Selection is kept here and changed through `setSelected`, which
 * repaints and tells assistive technology.
 */
#include "ui/kit/SidebarRow.h"

#include "settings/Theme.h"
#include "ui/kit/AppFont.h"
#include "ui/kit/Colors.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Look.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tolva {

SidebarRow::SidebarRow(const QString& title, const QString& icon, std::function<void()> action,
                       std::optional<QColor> selectedFill, QWidget* parent)
    : ButtonView(title, std::move(action), parent), m_title(title), m_icon(icon),
      m_selectedFill(selectedFill.value_or(Look::navSelected()))
{
    setFixedHeight(30);
    setFocusRadius(8);
}

void SidebarRow::setSelected(bool selected)
{
    // An unchanged value ends here, so setting the same selection again announces nothing.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
    // The flag says which state changed, not its new value.
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void SidebarRow::paintRow(QPainter& painter)
{
    const QRectF box(rect());
    if (m_selected || hovered()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_selected ? m_selectedFill : QColor::fromRgbF(1, 1, 1, 0.05f));
        painter.drawRoundedRect(box, 8, 8);
    }
    const QColor ink = m_selected ? QColor(Qt::white) : qColor(Theme::dimmed);
    painter.drawPixmap(QPointF(9, (height() - 16) / 2.0), Icons::tinted(m_icon, 16, ink, devicePixelRatioF()));
    const QFont font = AppFont::font(13, AppFont::Weight::medium);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(ink);
    // The point is the text's baseline, placed to centre the capitals: a cap height of 9 in a row
    // of 30 gives 19.5, rounded to 20.
    painter.drawText(QPointF(34, std::round((height() + metrics.capHeight()) / 2)),
                     metrics.elidedText(m_title, Qt::ElideRight, width() - 40));
}

} // namespace tolva
