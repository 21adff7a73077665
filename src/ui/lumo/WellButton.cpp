#include "ui/lumo/WellButton.h"

#include "base/Clock.h"
#include "settings/Theme.h"
#include "ui/kit/AppFont.h"
#include "ui/kit/Colors.h"
#include "ui/kit/Icons.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace tolva {
namespace {

constexpr double side = 28;
constexpr double iconSide = 14;

} // namespace

WellButton::WellButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
}

void WellButton::setIcon(const QString& name, const QColor& tint)
{
    m_icon = name;
    m_tint = tint;
    update();
}

void WellButton::setTitle(const QString& title, const QColor& color)
{
    setText(title);
    m_tint = color;
    setFixedSize(sizeHint());
    update();
}

void WellButton::setHoverWell(std::optional<QColor> well)
{
    if (!well)
        return;
    m_well = well;
    update();
}

void WellButton::disarm()
{
    represented = nullptr;
    onHover = nullptr;
}

void WellButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The click is emitted from inside the release, so the age is read while the release's time is known.
    m_releaseTime = event->timestamp();
    QAbstractButton::mouseReleaseEvent(event);
    m_releaseTime.reset();
}

double WellButton::clickAge() const
{
    if (!m_releaseTime)
        return 0;
    // The display server stamps input in milliseconds of the monotonic clock, wrapped at 32 bits.
    const auto now = static_cast<quint32>(static_cast<quint64>(monotonicSeconds() * 1000.0));
    const quint32 age = now - static_cast<quint32>(*m_releaseTime);
    // An age beyond a minute means the stamp was made on another clock: say nothing rather than something wrong.
    return age > 60'000 ? 0 : static_cast<double>(age);
}

QSize WellButton::sizeHint() const
{
    if (!m_icon.isEmpty() || text().isEmpty())
        return {static_cast<int>(side), static_cast<int>(side)};
    const QFontMetricsF metrics(AppFont::font(13, AppFont::Weight::medium));
    return {static_cast<int>(std::max(side, std::ceil(metrics.horizontalAdvance(text())) + 24)),
            static_cast<int>(side)};
}

void WellButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_well) {
        painter.setPen(QPen(qColor(Theme::hairline), 1));
        painter.setBrush(m_hovered ? qColor(Theme::wellHover) : *m_well);
    } else {
        painter.setPen(QPen(qColor(Theme::hairline), 1));
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawRoundedRect(box, side / 2 - 0.5, side / 2 - 0.5);
    if (!m_icon.isEmpty()) {
        const double scale = devicePixelRatioF();
        const QPixmap icon = Icons::tinted(m_icon, iconSide, m_tint, scale);
        painter.drawPixmap(QPointF((width() - iconSide) / 2, (height() - iconSide) / 2), icon);
        return;
    }
    // A title sits with the middle of its lower case and capitals on the button's centre line.
    const QFont font = AppFont::font(13, AppFont::Weight::medium);
    const QFontMetricsF metrics(font);
    const double middle = 0.25 * (metrics.xHeight() + metrics.capHeight());
    const double baseline = std::round((height() / 2.0 + middle) * 2) / 2;
    painter.setFont(font);
    painter.setPen(m_tint);
    const double textWidth = metrics.horizontalAdvance(text());
    painter.drawText(QPointF((width() - textWidth) / 2, baseline), text());
}

void WellButton::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
    if (onHover)
        onHover(hoverKey);
}

void WellButton::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
    if (onHover)
        onHover(std::nullopt);
}

} // namespace tolva
