/*
 * Draws a chevron and a title on top of ButtonView, which handles clicks, keys and focus and calls
 * paintRow(). sizeHint() and paintRow() repeat the same offsets and share titleFont(), so they
 * must change together.
 */
#include "ui/kit/BackRow.h"

#include "settings/Theme.h"
#include "ui/kit/AppFont.h"
#include "ui/kit/Colors.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Look.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tolva {
namespace {

QFont titleFont(BackRow::Place place)
{
    return AppFont::font(13, place == BackRow::Place::pane ? AppFont::Weight::medium : AppFont::Weight::semibold);
}

} // namespace

BackRow::BackRow(const QString& title, Place place, std::function<void()> action, QWidget* parent)
    : ButtonView(place == Place::pane ? QStringLiteral("Back to ") + title : QStringLiteral("Back"), std::move(action),
                 parent),
      m_title(title), m_place(place)
{
    setFixedHeight(20);
    setFocusRadius(6);
    // With a fixed policy the pane's row ends where its title does, and a layout can't stretch the
    // area that takes clicks.
    if (place == Place::pane)
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize BackRow::sizeHint() const
{
    // Rounded up so that the title fits: one 40.2 pixels wide in the heading gives 20 + 3 + 41 + 1
    // = 65.
    const double text = std::ceil(QFontMetricsF(titleFont(m_place)).horizontalAdvance(m_title));
    return {static_cast<int>(20 + 3 + text + (m_place == Place::pane ? 0 : 1)), 20};
}

void BackRow::paintRow(QPainter& painter)
{
    const double slotX = m_place == Place::pane ? 0 : 1;
    if (hovered()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Look::well());
        painter.drawRoundedRect(QRectF(slotX, 0, 20, 20), 6, 6);
    }
    painter.drawPixmap(QPointF(slotX + chevronInset, 3), Icons::tinted(QStringLiteral("icon-chevron-left"), 14,
                                                                       qColor(Theme::dimmed), devicePixelRatioF()));
    const QFont font = titleFont(m_place);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(m_place == Place::pane ? qColor(Theme::dimmed) : QColor(Qt::white));
    // Centres the capitals, not the whole line: at a cap height of 9 the baseline is (20 + 9) / 2
    // = 14.5, rounded to 15.
    painter.drawText(QPointF(slotX + 23, std::round((height() + metrics.capHeight()) / 2)), m_title);
}

} // namespace tolva
