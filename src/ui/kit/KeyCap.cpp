/*
 * Draws keyboard keys as rounded caps and builds rows and sentences out of them. A key code or
 * combination becomes one or more faces, each face gets a width fixed at construction, and
 * painting sets its word at offsets that suit the cap's size. The cap that waits for a key shares
 * the face painting and the row metrics, and adds an edge driven by a looping animation. Widths
 * are measured with the fonts used for painting, so a font changed in one place must change in the
 * other.
 */
#include "ui/kit/KeyCap.h"

#include "platform/MotionPreference.h"
#include "settings/Theme.h"
#include "ui/kit/AppFont.h"
#include "ui/kit/Colors.h"
#include "ui/kit/Look.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace tolva {
namespace {

// The face alone, in points; the shadow edge adds one more to the widget's height.
struct Metrics {
    int height;
    double radius;
};

Metrics metricsOf(KeyCap::Size size)
{
    switch (size) {
    case KeyCap::Size::large: return {36, 8};
    case KeyCap::Size::row: return {28, 7};
    case KeyCap::Size::small: return {20, 5};
    case KeyCap::Size::title: return {44, 9};
    }
    return {20, 5};
}

QFont captionMedium() { return AppFont::font(11, AppFont::Weight::medium); }
QFont rowText() { return AppFont::font(13, AppFont::Weight::medium); }
QFont letterFont() { return AppFont::font(14, AppFont::Weight::medium); }
QFont titleWord() { return AppFont::font(13, AppFont::Weight::medium); }

struct Entry {
    const char16_t* name;
    int width;
};
// The widths of the standard faces on the two big sizes, where the words do not decide them.
constexpr Entry largeWidths[] = {{u"Ctrl", 60},  {u"Alt", 56}, {u"Super", 68},
                                 {u"Shift", 60}, {u"esc", 40}, {u"space", 120}};
constexpr Entry titleWidths[] = {{u"Ctrl", 64},  {u"Alt", 60}, {u"Super", 72},
                                 {u"Shift", 64}, {u"esc", 48}, {u"space", 132}};

template <size_t N> std::optional<int> lookUp(const Entry (&table)[N], const QString& name)
{
    for (const Entry& entry : table)
        if (name == QStringView(entry.name))
            return entry.width;
    return std::nullopt;
}

bool oneCharacter(const KeyCap::Key& key) { return key.name.size() == 1; }

// The tiny allowance keeps floating-point noise from adding a point: 30.0000000001 gives 30, while
// 30.2 gives 31.
int roundUp(double width) { return static_cast<int>(std::ceil(width - 1e-9)); }

} // namespace

const QColor KeyCap::fill = QColor::fromRgbF(0.165f, 0.165f, 0.165f);
const QColor KeyCap::litFill = QColor::fromRgbF(0.208f, 0.208f, 0.208f);
const QColor KeyCap::under = QColor::fromRgbF(0, 0, 0, 0.4f);

// Codes with a word of their own are settled first; the rest take the name KeyCombo gives them,
// upper-cased when it is a single character and unchanged otherwise.
KeyCap::Key KeyCap::Key::key(uint32_t code)
{
    switch (code) {
    case 36: return {QStringLiteral("return"), false};
    case 48: return {QStringLiteral("tab"), false};
    case 49: return space();
    // The key above Return, which this platform's keyboards call Backspace; Delete is the one that erases forward.
    case 51: return {QStringLiteral("backspace"), false};
    case 53: return esc();
    default: break;
    }
    const QString name = KeyCombo::keyName(code);
    return name.size() == 1 ? letter(name) : Key{name, false};
}

// The key's own face is added last in every case, so the result is never empty, and a combination
// without modifiers gives one face, which row() then draws as a cap standing alone.
std::vector<KeyCap::Key> KeyCap::Key::keys(const KeyCombo& combo)
{
    std::vector<Key> faces;
    if (combo.modifiers & KeyCombo::control)
        faces.push_back(ctrl());
    if (combo.modifiers & KeyCombo::option)
        faces.push_back(alt());
    if (combo.modifiers & KeyCombo::shift)
        faces.push_back(shift());
    if (combo.modifiers & KeyCombo::command)
        faces.push_back(super());
    faces.push_back(key(combo.keyCode));
    return faces;
}

// Large and title caps try three rules in order before measuring: one character gives a square
// face, Space inside a combination gets a shorter bar, and a listed word gets its table width. The
// Space test must come before the table, which would otherwise answer 120 instead of 72 on a large
// cap. Row and small caps are measured, with the face height as the minimum: a word 30.2 points
// wide on a small cap gives 31 + 12 = 43.
int KeyCap::widthFor(const Key& key, Size size, Place place)
{
    const bool longSpace = key.name == Key::space().name && !key.modifier;
    switch (size) {
    case Size::large:
        if (oneCharacter(key))
            return 36;
        if (longSpace && place == Place::inCombination)
            return 72;
        if (const auto known = lookUp(largeWidths, key.name))
            return *known;
        return std::max(36, roundUp(width(key.name, captionMedium())) + 22);
    case Size::title:
        if (oneCharacter(key))
            return 44;
        if (longSpace && place == Place::inCombination)
            return 88;
        if (const auto known = lookUp(titleWidths, key.name))
            return *known;
        return std::max(44, roundUp(width(key.name, titleWord())) + 24);
    case Size::row: return std::max(28, roundUp(width(key.name, rowText())) + 16);
    case Size::small: return std::max(20, roundUp(width(key.name, captionMedium())) + 12);
    }
    return 20;
}

// m_key is declared before m_width, so it is filled first. The width has to be worked out from
// m_key, because the argument has been moved from by then.
KeyCap::KeyCap(Key key, Size size, Place place, QWidget* parent)
    : QWidget(parent), m_key(std::move(key)), m_size(size), m_width(widthFor(m_key, size, place))
{
    // Clicks fall through to the control that holds the cap.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(m_key.name);
    setFixedSize(sizeHint());
}

void KeyCap::setLit(bool lit)
{
    m_lit = lit;
    update();
}

QSize KeyCap::sizeHint() const { return {m_width, metricsOf(m_size).height + 1}; }

double KeyCap::width(const QString& text, const QFont& font) { return QFontMetricsF(font).horizontalAdvance(text); }

void KeyCap::drawLine(QPainter& painter, const QString& text, const QFont& font, const QColor& color, double x,
                      double top, double lineHeight)
{
    if (!painter.isActive())
        return;
    const QFontMetricsF metrics(font);
    // Half of the space that ascent and descent leave free goes above the text. With a top of 6, a
    // line height of 16, an ascent of 11 and a descent of 3, the baseline is 6 + 1 + 11 = 18.
    const double baseline = top + (lineHeight - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QPointF(x, baseline), text);
}

namespace {

void paintFace(QPainter& painter, double width, const Metrics& m, const QColor& face)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The shadow edge: the face's own shape one point lower, of which only the bottom point shows.
    painter.setBrush(KeyCap::under);
    painter.drawRoundedRect(QRectF(0, 1, width, m.height), m.radius, m.radius);
    painter.setBrush(face);
    painter.drawRoundedRect(QRectF(0, 0, width, m.height), m.radius, m.radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(qColor(Theme::hairline), 1));
    // The half-point inset keeps the one-point stroke inside the face, and the radius shrinks by
    // the same amount so that the corners follow the face's curve.
    painter.drawRoundedRect(QRectF(0.5, 0.5, width - 1, m.height - 1), m.radius - 0.5, m.radius - 0.5);
}

void centred(QPainter& painter, const QString& text, const QFont& font, const QColor& color, double width, double top,
             double lineHeight)
{
    KeyCap::drawLine(painter, text, font, color, (width - KeyCap::width(text, font)) / 2, top, lineHeight);
}

} // namespace

void KeyCap::paintEvent(QPaintEvent*)
{
    const Metrics m = metricsOf(m_size);
    const double w = QWidget::width();
    QPainter painter(this);
    paintFace(painter, w, m, m_lit ? litFill : fill);
    // Centred text sits in the middle of the face: a small cap leaves (20 - 12) / 2 = 4 above the
    // line, a large letter (36 - 16) / 2 = 10. Words on large and title caps stand at the lower
    // left instead, their lines ending 6 and 7 points above the bottom of the face.
    switch (m_size) {
    case Size::row: centred(painter, m_key.name, rowText(), Qt::white, w, 6, 16); break;
    case Size::small: centred(painter, m_key.name, captionMedium(), Qt::white, w, 4, 12); break;
    case Size::large:
        if (oneCharacter(m_key))
            centred(painter, m_key.name, letterFont(), Qt::white, w, 10, 16);
        else
            drawLine(painter, m_key.name, captionMedium(), Qt::white, 7, 18, 12);
        break;
    case Size::title:
        if (oneCharacter(m_key))
            centred(painter, m_key.name, titleWord(), Qt::white, w, 15, 14);
        else
            drawLine(painter, m_key.name, titleWord(), Qt::white, 8, 23, 14);
        break;
    }
}

// The result has no parent, so the caller must place it in a layout or delete it. An empty list
// gives an empty holder.
QWidget* KeyCap::row(const std::vector<Key>& keys, Size size)
{
    if (keys.size() == 1)
        return new KeyCap(keys.front(), size, Place::alone);
    auto* holder = new QWidget;
    holder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(size == Size::large || size == Size::title ? 6 : 3);
    for (const Key& key : keys)
        layout->addWidget(new KeyCap(key, size, Place::inCombination), 0, Qt::AlignVCenter);
    return holder;
}

KeyCap::Line KeyCap::bodyLine() { return {tolva::font(TextStyle::body), Qt::white, lineHeight(TextStyle::body)}; }

QWidget* KeyCap::sentence(const std::vector<Part>& parts, const Line& line)
{
    auto* holder = new QWidget;
    holder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(line.spacing);
    for (const Part& part : parts) {
        if (const auto* text = std::get_if<QString>(&part)) {
            auto* label = new QLabel(*text);
            label->setFont(line.font);
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, line.color);
            label->setPalette(palette);
            label->setWordWrap(false);
            label->setTextInteractionFlags(Qt::NoTextInteraction);
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(label, 0, Qt::AlignVCenter);
        } else if (const auto& faces = std::get<std::vector<Key>>(part); !faces.empty()) {
            layout->addWidget(row(faces, line.keys), 0, Qt::AlignVCenter);
        }
    }
    layout->addStretch(1);
    holder->setMinimumHeight(static_cast<int>(std::ceil(line.lineHeight)));
    return holder;
}

// The motion pointer is kept and read again on later shows, so its object must outlive the cap;
// null is allowed.
ListeningCap::ListeningCap(const QString& text, Kind kind, const MotionPreference* motion, QWidget* parent)
    : QWidget(parent), m_text(text), m_color(kind == Kind::note ? QColor(Qt::white) : qColor(Theme::dimmed)),
      m_width(std::max(28, roundUp(KeyCap::width(text, rowText())) + 16)), m_pulse(new QVariantAnimation(this)),
      m_motion(motion)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text);
    setFixedSize(sizeHint());
    // One fade in and out of the edge each 1.2 s, easing at both ends.
    m_pulse->setStartValue(0.0);
    m_pulse->setEndValue(1.0);
    m_pulse->setDuration(1200);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // A full cosine period starts and ends at 0, so the loop has no jump: progress 0 gives 0,
        // 0.25 gives 0.5, 0.5 gives 1, and 1 gives 0 again.
        m_edge = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * value.toDouble());
        update();
    });
}

ListeningCap::~ListeningCap() = default;

// The row face's height of 28 plus one for the shadow edge; it must follow metricsOf().
QSize ListeningCap::sizeHint() const { return {m_width, 29}; }

bool ListeningCap::pulsing() const { return m_pulse->state() == QAbstractAnimation::Running; }

// Serves both show and hide. Qt has already updated the visibility when either event arrives, so
// the animation starts on show and stays stopped on hide. The edge is cleared first, so a cap that
// does not pulse shows no highlight.
void ListeningCap::restartPulse()
{
    m_pulse->stop();
    m_edge = 0;
    const bool reduced = m_motion && m_motion->reduced();
    if (isVisible() && !reduced)
        m_pulse->start();
    update();
}

void ListeningCap::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    restartPulse();
}

void ListeningCap::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    restartPulse();
}

void ListeningCap::paintEvent(QPaintEvent*)
{
    const Metrics m = metricsOf(KeyCap::Size::row);
    QPainter painter(this);
    paintFace(painter, width(), m, KeyCap::fill);
    centred(painter, m_text, rowText(), m_color, width(), 6, 16);
    if (m_edge > 0) {
        // At its strongest the highlight is white at 28% opacity, on the same path as the
        // hairline; 6.5 is the row radius of 7 less the half-point inset.
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, float(0.28 * m_edge)), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, m.height - 1), 6.5, 6.5);
    }
}

} // namespace tolva
