/*
 * Paints one line of text in a rounded bubble and reports the width it needs. Nothing here resizes
 * the widget, so its owner sets the geometry when the text changes. Measuring and painting use the
 * same font, so the two agree. The accessible name is separate from the painted text.
 */
#include "ui/lumo/HoverLabel.h"

#include "settings/Theme.h"
#include "ui/kit/AppFont.h"
#include "ui/kit/Colors.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tolva {
namespace {

QFont labelFont() { return AppFont::font(11, AppFont::Weight::medium); }

/// The bubble is a notification to screen readers. Only what the lumo says is given to it as its name, which
/// they read out; the hover hints are not.
class LabelAccessible : public QAccessibleWidget {
public:
    explicit LabelAccessible(QWidget* label) : QAccessibleWidget(label, QAccessible::Notification) {}
    [[nodiscard]] QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name || t == QAccessible::Description)
            return widget()->accessibleName();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* labelFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("tolva::HoverLabel") && object->isWidgetType())
        return new LabelAccessible(static_cast<QWidget*>(object));
    // Null leaves objects of other classes to Qt's other factories.
    return nullptr;
}

} // namespace

HoverLabel::HoverLabel(QWidget* parent) : QWidget(parent)
{
    // The factory serves the whole process, so it is installed once, with the first label.
    static const bool installed = [] {
        QAccessible::installFactory(labelFactory);
        return true;
    }();
    (void)installed;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void HoverLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
}

double HoverLabel::chip(const QString& text)
{
    // Rounded up so the text is not cramped: an advance of 50.3 gives 51 + 20 = 71.
    return std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(text)) + 20;
}

double HoverLabel::fittingWidth() const { return chip(m_text); }

void HoverLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    painter.setPen(QPen(qColor(Theme::hairline), 1));
    painter.setBrush(qColor(Theme::graphite));
    // The half-point inset keeps the hairline inside the widget; at height 22 the radius 10.5
    // makes the ends half circles.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10.5, 10.5);
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Centres the capitals, not the whole line height: with a cap height of 8 in 22 points the
    // baseline is at 15.
    const double baseline = std::round((box.height() + metrics.capHeight()) / 2);
    painter.drawText(QPointF((box.width() - metrics.horizontalAdvance(m_text)) / 2, baseline), m_text);
}

} // namespace tolva
