/*
 * Paints a rounded button from its optional fill, border, focus ring, icon and text, in that order
 * of layers except that the icon may stand on either side of the text. Setters store a value and
 * ask for a repaint, and those that change the icon also have the layout ask for the size again.
 * Enter and leave events keep the hover flag that picks the fill, while key presses and focus go
 * through KeyFocus before the base class sees them.
 */
#include "ui/kit/PaletteButton.h"

#include "settings/Theme.h"
#include "ui/kit/AppFont.h"
#include "ui/kit/Colors.h"
#include "ui/kit/Icons.h"
#include "ui/kit/KeyFocus.h"
#include "ui/kit/Look.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace tolva {

PaletteButton::PaletteButton(QWidget* parent) : QAbstractButton(parent)
{
    KeyFocus::takeTabs(*this);
    setAttribute(Qt::WA_Hover);
    setFont(AppFont::font(13, AppFont::Weight::medium));
}

// Shows only when a well is set as well; an empty value brings back the colour computed by
// hoverColor.
void PaletteButton::setHoverFill(std::optional<QColor> fill)
{
    m_hoverFill = fill;
    update();
}

QColor PaletteButton::hoverColor(const QColor& color)
{
    if (color == qColor(Theme::well))
        return qColor(Theme::wellHover);
    const QColor rgb = color.toRgb();
    if (!rgb.isValid())
        return color;
    // The weights add up to 1, so the result stays between 0 and 1 and can be compared with 0.6. A
    // grey of 0.5 counts as dark and becomes 0.5 + 0.5 * 0.08 = 0.54; a grey of 0.8 counts as
    // light and becomes 0.736. Alpha is kept as it is.
    const double luminance = 0.299 * rgb.redF() + 0.587 * rgb.greenF() + 0.114 * rgb.blueF();
    const double toward = luminance > 0.6 ? 0.0 : 1.0;
    const auto blend = [&](double c) { return static_cast<float>(c + (toward - c) * 0.08); };
    return QColor::fromRgbF(blend(rgb.redF()), blend(rgb.greenF()), blend(rgb.blueF()), rgb.alphaF());
}

void PaletteButton::setHoverWell(std::optional<QColor> well)
{
    if (!well)
        return;
    m_well = well;
    update();
}

void PaletteButton::setTextColor(const QColor& color)
{
    m_text = color;
    update();
}

void PaletteButton::setBorderWidth(double width)
{
    m_border = width;
    update();
}

void PaletteButton::setCornerRadius(double radius)
{
    m_radius = radius;
    update();
}

void PaletteButton::setImage(const QString& icon, ImageSide side, const QColor& tint)
{
    m_icon = icon;
    m_side = side;
    m_tint = tint;
    updateGeometry();
    update();
}

void PaletteButton::clearImage()
{
    m_icon.clear();
    updateGeometry();
    update();
}

QSize PaletteButton::sizeHint() const
{
    const double textWidth = std::ceil(QFontMetricsF(font()).horizontalAdvance(text()));
    // Words 60 wide ask for 84, or 102 with an icon. The icon and its gap take 20 of that in
    // paintEvent, which must change together with these numbers.
    return {static_cast<int>(textWidth + (m_icon.isEmpty() ? 24 : 42)), Look::pillHeight};
}

void PaletteButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts a border 1 wide fully on the outermost pixels instead of across
    // the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // At the usual height of 28 the box is 27 high, so a radius of 14 is cut to 13.5 and the ends
    // become half circles.
    const double radius = std::min(m_radius, box.height() / 2);
    if (m_well) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_hovered ? m_hoverFill.value_or(hoverColor(*m_well)) : *m_well);
        painter.drawRoundedRect(box, radius, radius);
    }
    if (m_border > 0) {
        painter.setPen(QPen(qColor(Theme::hairline), m_border));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, radius, radius);
    }
    if (hasFocus()) {
        painter.setPen(QPen(Look::focusRing(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
    }
    const QFontMetricsF metrics(font());
    const double textWidth = metrics.horizontalAdvance(text());
    const double iconSide = 14;
    const double gap = m_icon.isEmpty() ? 0 : 6;
    const double content = textWidth + (m_icon.isEmpty() ? 0 : iconSide + gap);
    double x = (width() - content) / 2;
    if (!m_icon.isEmpty() && m_side == ImageSide::before) {
        painter.drawPixmap(QPointF(x, (height() - iconSide) / 2),
                           Icons::tinted(m_icon, iconSide, m_tint, devicePixelRatioF()));
        x += iconSide + gap;
    }
    painter.setFont(font());
    painter.setPen(m_text);
    // Leaves at least 12 free beside the words and icon. At the width from sizeHint the words have
    // 10 or more to spare, so they are shortened only when the layout gives less.
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, width() - (content - textWidth) - 12);
    // Centres the capitals rather than the whole line box: with a height of 28 and capitals 10
    // high the baseline is at 19.
    const double baseline = std::round((height() + metrics.capHeight()) / 2);
    painter.drawText(QPointF(x, baseline), shown);
    if (!m_icon.isEmpty() && m_side == ImageSide::after)
        painter.drawPixmap(QPointF(x + metrics.horizontalAdvance(shown) + gap, (height() - iconSide) / 2),
                           Icons::tinted(m_icon, iconSide, m_tint, devicePixelRatioF()));
}

void PaletteButton::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void PaletteButton::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

void PaletteButton::keyPressEvent(QKeyEvent* event)
{
    if (!KeyFocus::pressOnKey(*event, [this] {
            if (isEnabled())
                click();
        }))
        QAbstractButton::keyPressEvent(event);
}

void PaletteButton::focusInEvent(QFocusEvent* event)
{
    // A click never leaves a control with the keyboard focus; Tab does.
    if (!KeyFocus::refuseClickFocus(*this, *event))
        QAbstractButton::focusInEvent(event);
}

} // namespace tolva
