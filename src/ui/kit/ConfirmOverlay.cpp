#include "ui/kit/ConfirmOverlay.h"

#include "settings/Theme.h"
#include "ui/kit/AppFont.h"
#include "ui/kit/Colors.h"
#include "ui/kit/Look.h"
#include "ui/kit/PaletteButton.h"
#include "ui/kit/WindowParts.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tolva {
namespace {

/// The width of a confirmation's message.
constexpr int messageWidth = 258;

/// The message with a break allowed between any two letters of a word too wide for a line of its own, such as
/// a long name in the question, so that it wraps inside the card instead of running out of it.
QString breakableWords(const QString& message, const QFontMetrics& metrics, int width)
{
    QStringList words = message.split(QLatin1Char(' '));
    for (QString& word : words) {
        if (metrics.horizontalAdvance(word) <= width)
            continue;
        QString broken;
        QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, word);
        for (qsizetype from = 0, to = letters.toNextBoundary(); to > 0; from = to, to = letters.toNextBoundary()) {
            if (from > 0)
                broken += QChar(0x200B);
            broken += word.mid(from, to - from);
        }
        word = broken;
    }
    return words.join(QLatin1Char(' '));
}

/// How far the card's shadow reaches beyond it: its blur radius, and the drop below it.
constexpr int shadowBlur = 16;
constexpr int shadowDrop = 12;

/// The card in the middle, with its shadow painted under it. The widget is larger than the card by the shadow's
/// reach; the card itself is drawn inside those margins.
class Card : public QWidget {
public:
    Card() { setContentsMargins(shadowBlur, shadowBlur - shadowDrop, shadowBlur, shadowBlur + shadowDrop); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(contentsRect());
        // A soft black shadow, half opaque at the card's edge and fading out over the blur radius.
        painter.setPen(Qt::NoPen);
        for (int step = shadowBlur; step > 0; --step) {
            const double t = double(step) / shadowBlur;
            painter.setBrush(QColor::fromRgbF(0, 0, 0, float(0.5 * (1 - t) * (1 - t) / shadowBlur * 3)));
            const QRectF ring = card.translated(0, shadowDrop).adjusted(-step, -step, step, step);
            painter.drawRoundedRect(ring, 14 + step, 14 + step);
        }
        painter.setPen(QPen(qColor(Theme::hairline), 1));
        painter.setBrush(qColor(Theme::menu));
        painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

/// The confirm button's fill under the pointer: its colour blended 12 % towards black.
QColor darkened(const QColor& color)
{
    const QColor rgb = color.toRgb();
    if (!rgb.isValid())
        return color;
    const auto blend = [](double c) { return static_cast<float>(c * 0.88); };
    return QColor::fromRgbF(blend(rgb.redF()), blend(rgb.greenF()), blend(rgb.blueF()), rgb.alphaF());
}

int buttonWidth(const QString& title)
{
    const double text = std::ceil(QFontMetricsF(AppFont::font(13, AppFont::Weight::medium)).horizontalAdvance(title));
    return static_cast<int>(std::clamp(text + 28, 44.0, 260.0));
}

} // namespace

ConfirmOverlay* ConfirmOverlay::showing(QWidget* window)
{
    if (!window)
        return nullptr;
    for (QObject* child : window->children())
        if (auto* overlay = qobject_cast<ConfirmOverlay*>(child); overlay && !overlay->m_closed)
            return overlay;
    return nullptr;
}

ConfirmOverlay* ConfirmOverlay::show(const QString& message, const QString& confirm, Style style, QWidget* window,
                                     std::function<void()> onConfirm)
{
    if (!window)
        return nullptr;
    if (ConfirmOverlay* old = showing(window))
        old->dismiss();
    auto* overlay = new ConfirmOverlay(message, confirm, style, window, std::move(onConfirm));
    overlay->setGeometry(window->rect());
    overlay->QWidget::show();
    overlay->raise();
    overlay->setFocus(Qt::OtherFocusReason);
    return overlay;
}

ConfirmOverlay::ConfirmOverlay(const QString& message, const QString& confirm, Style style, QWidget* window,
                               std::function<void()> onConfirm)
    : QWidget(window), m_onConfirm(std::move(onConfirm)), m_cancel(new PaletteButton), m_confirm(new PaletteButton)
{
    setFocusPolicy(Qt::StrongFocus);
    window->installEventFilter(this);
    // Every key meant for the window goes to the overlay first, whichever of its widgets has the focus: Tab
    // would otherwise walk out of the overlay into the page behind it.
    qApp->installEventFilter(this);

    auto* card = new Card;
    card->setFixedWidth(300 + 2 * shadowBlur);
    auto* text = new QLabel;
    const QFont font = AppFont::font(13, AppFont::Weight::semibold);
    WindowParts::setWrappingText(*text, breakableWords(message, QFontMetrics(font), messageWidth), 18);
    text->setAccessibleName(message);
    text->setFont(font);
    text->setStyleSheet(QStringLiteral("color: white"));
    text->setFixedWidth(messageWidth);

    WindowParts::pill(*m_cancel);
    m_cancel->setText(QStringLiteral("Cancel"));
    m_cancel->setFixedWidth(buttonWidth(m_cancel->text()));
    connect(m_cancel, &QAbstractButton::clicked, this, &ConfirmOverlay::dismiss);

    m_confirm->setText(confirm);
    m_confirm->setCornerRadius(14);
    m_confirm->setBorderWidth(0);
    const QColor fill = style == Style::destructive ? qColor(Theme::red) : qColor(Theme::blue);
    m_confirm->setHoverWell(fill);
    m_confirm->setHoverFill(darkened(fill));
    m_confirm->setFixedSize(buttonWidth(confirm), Look::pillHeight);
    connect(m_confirm, &QAbstractButton::clicked, this, &ConfirmOverlay::confirm);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    auto* inside = new QVBoxLayout(card);
    inside->setContentsMargins(21, 21, 21, 17);
    inside->setSpacing(20);
    inside->addWidget(text);
    inside->addLayout(buttons);

    auto* centre = new QVBoxLayout(this);
    centre->addWidget(card, 0, Qt::AlignCenter);
}

bool ConfirmOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    const QEvent::Type type = event->type();
    if (m_closed || (type != QEvent::KeyPress && type != QEvent::ShortcutOverride && type != QEvent::KeyRelease))
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window())
        return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (key.modifiers() & Qt::ControlModifier)
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Claimed, so that no shortcut of the window acts on it; the press then comes here.
        event->accept();
        return true;
    }
    if (type == QEvent::KeyPress)
        (void)take(key);
    return true;
}

void ConfirmOverlay::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

void ConfirmOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.45f));
}

void ConfirmOverlay::close(bool confirmed)
{
    if (m_closed)
        return;
    m_closed = true;
    hide();
    deleteLater();
    if (auto dismissed = std::exchange(onDismiss, nullptr))
        dismissed();
    if (confirmed && m_onConfirm)
        m_onConfirm();
}

void ConfirmOverlay::dismiss() { close(false); }

void ConfirmOverlay::confirm() { close(true); }

bool ConfirmOverlay::take(const QKeyEvent& event)
{
    if (event.modifiers() & Qt::ControlModifier)
        return false;
    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter)
        confirm();
    else if (event.key() == Qt::Key_Escape)
        dismiss();
    return true;
}

void ConfirmOverlay::keyPressEvent(QKeyEvent* event)
{
    if (take(*event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

// A click on the dimmed area does not dismiss the overlay, and nothing beneath it sees the click or the wheel.
void ConfirmOverlay::mousePressEvent(QMouseEvent* event) { event->accept(); }
void ConfirmOverlay::wheelEvent(QWheelEvent* event) { event->accept(); }

} // namespace tolva
