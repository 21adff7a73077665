/*
 * Builds the pages' widgets out of plain Qt widgets and layouts, with two private classes doing
 * the custom painting: one fills rounded shapes for cards and dots, the other shortens labels that
 * lack room. The builders return widgets without a parent, so the caller must place them in a
 * layout or parent that takes ownership. Labels made here go into rows, rows into groups, and
 * groups into a page column. Pills work the other way round: the caller owns the button, and these
 * functions only restyle it.
 */
#include "ui/kit/WindowParts.h"

#include "settings/Theme.h"
#include "ui/kit/AppFont.h"
#include "ui/kit/Colors.h"
#include "ui/kit/Look.h"
#include "ui/kit/PaletteButton.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolva::WindowParts {
namespace {

/// A plain view that paints a rounded fill and border.
class Card : public QWidget {
public:
    Card(QColor fill, QColor border, double radius) : m_fill(fill), m_border(border), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(m_fill);
        painter.setPen(m_border.alpha() > 0 ? QPen(m_border, 1) : Qt::NoPen);
        // A one-point pen is centred on the path, so the half-point inset keeps the whole border
        // inside the widget instead of cutting off its outer half.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }

private:
    QColor m_fill;
    QColor m_border;
    double m_radius;
};

/// A one-line label that ends in an ellipsis when the layout gives it less than its whole text, instead of
/// making everything around it as wide as the text.
class TailLabel : public QLabel {
public:
    explicit TailLabel(const QString& text, double lineHeight = 0) : QLabel(text), m_lineHeight(lineHeight)
    {
        // With a line height the label keeps exactly its line box; a layout with room to spare
        // must not stretch it.
        if (m_lineHeight > 0)
            setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    [[nodiscard]] QSize sizeHint() const override
    {
        QSize hint = QLabel::sizeHint();
        if (m_lineHeight > 0)
            hint.setHeight(lineBoxHeight());
        return hint;
    }

    [[nodiscard]] QSize minimumSizeHint() const override
    {
        if (wordWrap() || textFormat() == Qt::RichText)
            return QLabel::minimumSizeHint();
        const QSize whole = QLabel::minimumSizeHint();
        const int ellipsis = fontMetrics().horizontalAdvance(QStringLiteral("…"));
        // The minimum is the width of the ellipsis plus margins, which lets a layout squeeze the
        // label down to that. Text narrower than an ellipsis keeps its own smaller width.
        return {std::min(whole.width(), ellipsis + contentsMargins().left() + contentsMargins().right()),
                m_lineHeight > 0 ? lineBoxHeight() : whole.height()};
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const QRect room = contentsRect();
        // The line height is tested first, so a label that has one is painted as a single line
        // whatever its wrap or format.
        if (m_lineHeight > 0) {
            paintInLineBox(room);
            return;
        }
        if (wordWrap() || textFormat() == Qt::RichText || fontMetrics().horizontalAdvance(text()) <= room.width()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(room, int(alignment() & Qt::AlignVertical_Mask) | Qt::AlignLeft | Qt::TextSingleLine,
                         fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
    }

private:
    [[nodiscard]] int lineBoxHeight() const
    {
        return int(std::ceil(m_lineHeight)) + contentsMargins().top() + contentsMargins().bottom();
    }

    /// The line box sits at the top of the room; the glyphs are centred in it whatever the font's own pitch.
    void paintInLineBox(const QRect& room)
    {
        const QFontMetricsF metrics(font());
        const QString shown = metrics.horizontalAdvance(text()) <= room.width()
                                  ? text()
                                  : metrics.elidedText(text(), Qt::ElideRight, room.width());
        const double width = metrics.horizontalAdvance(shown);
        double x = room.left();
        // QRect::right() is the last column inside the rectangle, one less than left plus width,
        // hence the added 1.
        if (alignment() & Qt::AlignRight)
            x = room.right() + 1 - width;
        else if (alignment() & Qt::AlignHCenter)
            x = room.left() + (room.width() - width) / 2;
        // Measured down from the top of the room. With a line height of 20, ascent 12 and descent
        // 4, the offset is 2 and the baseline lands at 20 - 4 - 2 = 14, leaving 2 free above and
        // below the glyphs.
        const double baseline = room.top() + m_lineHeight - metrics.descent() - baselineOffset(font(), m_lineHeight);
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(QPointF(x, baseline), shown);
    }

    double m_lineHeight;
};

} // namespace

// The result is negative when the font is taller than the box: a line height of 13 with ascent
// plus descent of 16 gives -1.5, so -2, and the text is lowered instead of raised. Painting calls
// this too, so a caller that aligns something to a label gets the same whole number.
int baselineOffset(const QFont& font, double lineHeight)
{
    const QFontMetricsF metrics(font);
    // std::round takes halves away from zero.
    return int(std::round((lineHeight - (metrics.ascent() + metrics.descent())) / 2));
}

QLabel* lineLabel(const QString& text, const QFont& font, double lineHeight, const QColor& color)
{
    auto* view = new TailLabel(text, lineHeight);
    // Plain text keeps QLabel from detecting markup, so a title with angle brackets shows as
    // typed.
    view->setTextFormat(Qt::PlainText);
    view->setFont(font);
    // The palette is copied, changed and set back. WindowText is QLabel's default foreground role,
    // which the label's own painting looks up.
    QPalette palette = view->palette();
    palette.setColor(QPalette::WindowText, color);
    view->setPalette(palette);
    view->setTextInteractionFlags(Qt::NoTextInteraction);
    return view;
}

QLabel* label(const QString& text, const QColor& color, Weight weight)
{
    auto* view = new TailLabel(text);
    view->setTextFormat(Qt::PlainText);
    view->setFont(AppFont::font(13, weight == Weight::regular ? AppFont::Weight::regular : AppFont::Weight::medium));
    QPalette palette = view->palette();
    palette.setColor(QPalette::WindowText, color);
    view->setPalette(palette);
    view->setTextInteractionFlags(Qt::NoTextInteraction);
    return view;
}

// The layouts reparent the views and the control to the holder, which then owns them. The control
// may be null, leaving only the left side. The views get no stretch, so a label keeps its natural
// width while there is room and is shortened when there is not.
QWidget* row(const std::vector<QWidget*>& views, QWidget* control, int height, int spacing)
{
    auto* holder = new QWidget;
    holder->setFixedHeight(height);
    auto* outer = new QHBoxLayout(holder);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* leading = new QHBoxLayout;
    leading->setSpacing(spacing);
    for (QWidget* view : views)
        leading->addWidget(view, 0, Qt::AlignVCenter);
    outer->addLayout(leading);
    outer->addStretch(1);
    if (control)
        outer->addWidget(control, 0, Qt::AlignVCenter);
    return holder;
}

QWidget* row(const QString& title, QWidget* control) { return row({label(title)}, control); }

QWidget* group(const std::vector<QWidget*>& rows)
{
    auto* card = new Card(Look::groupFill(), qColor(Theme::hairline), 12);
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(14, 0, 14, 0);
    stack->setSpacing(0);
    for (QWidget* view : rows)
        stack->addWidget(view);
    return card;
}

// The container must not have a layout yet, since Qt does not replace an existing one. The
// returned stack ends with a stretch item, so a view appended later lands below the free space;
// insert at `count() - 1` to put it straight after the other views.
QVBoxLayout* pageStack(const std::vector<QWidget*>& views, QWidget* container)
{
    auto* outer = new QHBoxLayout(container);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget;
    column->setMaximumWidth(Look::readingWidth);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    for (QWidget* view : views)
        stack->addWidget(view);
    // Takes the spare height, so the views stay together at the top.
    stack->addStretch(1);
    // The column fills the container up to the reading width; past it the free room stays on the right.
    outer->addWidget(column, 1);
    outer->addStretch(0);
    return stack;
}

void setWrappingText(QLabel& label, const QString& text, double lineHeight)
{
    // Escaping comes before the line breaks are put in; the other way round the `<br>` tags would
    // be escaped and shown as text.
    QString html = text.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    label.setTextFormat(Qt::RichText);
    label.setWordWrap(true);
    // The height is filled in first and the text last, so a percent sequence such as %1 in the
    // text is not taken for a placeholder.
    label.setText(QStringLiteral("<div style=\"line-height: %1px\">%2</div>").arg(qRound(lineHeight)).arg(html));
    // Assistive technology reads the words, not the markup.
    label.setAccessibleName(text);
}

// Call this before `setPill`: the width of 44 set here is the smallest a pill can have, and
// calling it afterwards would undo the width fitted to the title, along with the border and well
// of a primary pill.
void pill(PaletteButton& button)
{
    button.setCornerRadius(14);
    button.setBorderWidth(1);
    button.setHoverWell(Look::well());
    button.setFixedHeight(Look::pillHeight);
    button.setFixedWidth(44);
}

void setPill(PaletteButton& button, const QString& title, Chevron chevron, const std::optional<QString>& icon,
             Pill kind, int sides)
{
    button.setText(title);
    button.setTextColor(kind == Pill::primary ? qColor(Theme::graphite)
                        : kind == Pill::dim   ? qColor(Theme::dimmed)
                                              : QColor(Qt::white));
    button.setHoverWell(kind == Pill::primary ? QColor(Qt::white) : Look::well());
    button.setBorderWidth(kind == Pill::primary ? 0 : 1);
    // Images are dimmed beside the title. On the white fill of a primary pill the dimmed white would vanish, so
    // there they take the title's graphite at the same strength.
    QColor tint = qColor(Theme::dimmed);
    if (kind == Pill::primary) {
        const double strength = tint.alphaF();
        tint = qColor(Theme::graphite);
        tint.setAlphaF(float(strength));
    }
    // The room beside the text. A chevron wins over an icon when both are asked for, and `sides`
    // counts only when there is neither. A title 61.2 wide is rounded up to 62, giving 86 with the
    // default sides of 12, 100 with a chevron and 104 with an icon.
    double extra = 2.0 * sides;
    if (chevron == Chevron::shown) {
        button.setImage(QStringLiteral("icon-chevron-small-down"), PaletteButton::ImageSide::after, tint);
        extra = 38;
    } else if (icon) {
        button.setImage(*icon, PaletteButton::ImageSide::before, tint);
        extra = 42;
    } else {
        button.clearImage();
    }
    const double textWidth =
        std::ceil(QFontMetricsF(AppFont::font(13, AppFont::Weight::medium)).horizontalAdvance(title));
    // A short title is held at 44 to keep the pill shape, and a long one stops at 260, even if its
    // text needs more.
    button.setFixedWidth(static_cast<int>(std::clamp(textWidth + extra, 44.0, 260.0)));
}

QWidget* dot(const QColor& color)
{
    // The transparent border switches the pen off, and a radius of half the side turns the square
    // into a circle.
    auto* view = new Card(color, Qt::transparent, 3);
    view->setFixedSize(6, 6);
    return view;
}

QWidget* dotSlot(const QColor& color)
{
    auto* slot = new QWidget;
    slot->setFixedSize(12, 12);
    QWidget* inner = dot(color);
    inner->setParent(slot);
    // The slot has no layout, so the dot is placed by hand: (12 - 6) / 2 = 3. The move comes after
    // `setParent`, which puts a widget back at 0,0.
    inner->move(3, 3);
    return slot;
}

} // namespace tolva::WindowParts
