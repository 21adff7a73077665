/*
 * Implements two kinds of link text: a label that is a link as a whole, and a wrapping label of
 * which only the first words are the link. Mouse, keyboard and assistive technology all end in the
 * same open or press method, so a change there reaches each of them. KeyFocus decides which keys
 * press and whether an arriving focus may stay, and the ring is painted over the finished label
 * while it does. In the second kind, the text, the click area and the ring rest on the same font
 * weight and line height.
 */
#include "ui/kit/LinkLabel.h"

#include "settings/Theme.h"
#include "ui/kit/AppFont.h"
#include "ui/kit/Colors.h"
#include "ui/kit/KeyFocus.h"
#include "ui/kit/Look.h"

#include <QAccessibleWidget>
#include <QDesktopServices>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tolva {
namespace {

/// What assistive technology sees of a link: the link role, its words as the name, and a press action.
class LinkAccessible : public QAccessibleWidget {
public:
    explicit LinkAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Link) {}

    // The casts tell the two widgets apart, and a kind of text they do not answer falls through to
    // Qt's own. An address that is not valid gives an empty value.
    [[nodiscard]] QString text(QAccessible::Text kind) const override
    {
        if (auto* words = qobject_cast<LinkedWords*>(widget())) {
            if (kind == QAccessible::Name)
                return words->linkWords();
            if (kind == QAccessible::Help || kind == QAccessible::Description)
                return words->rest().trimmed();
        }
        if (auto* link = qobject_cast<LinkLabel*>(widget())) {
            if (kind == QAccessible::Name)
                return link->text();
            if (kind == QAccessible::Value)
                return link->url().isValid() ? link->url().toString() : QString();
        }
        return QAccessibleWidget::text(kind);
    }

    [[nodiscard]] QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& name) override
    {
        if (name != pressAction())
            return;
        if (auto* words = qobject_cast<LinkedWords*>(widget()))
            words->press();
        else if (auto* link = qobject_cast<LinkLabel*>(widget()))
            link->open();
    }
};

QAccessibleInterface* linkFactory(const QString& className, QObject* object)
{
    // Qt asks with the class name from the meta-object, which includes the namespace, so renaming
    // either class means changing these strings too. Returning null leaves the object to other
    // factories.
    if (className == QLatin1String("tolva::LinkLabel") || className == QLatin1String("tolva::LinkedWords"))
        if (auto* widget = qobject_cast<QWidget*>(object))
            return new LinkAccessible(widget);
    return nullptr;
}

void installLinkAccessibility()
{
    // The static initialiser runs once, so the factory is installed a single time however many
    // links are built.
    static const bool installed = [] {
        QAccessible::installFactory(linkFactory);
        return true;
    }();
    (void)installed;
}

void paintFocusRing(QWidget& widget, const QRectF& around, double radius)
{
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Look::focusRing(), 2));
    painter.setBrush(Qt::NoBrush);
    // The pen is 2 wide, half on each side of its path, so an inset of 1 keeps the whole ring
    // within the given rectangle.
    painter.drawRoundedRect(around.adjusted(1, 1, -1, -1), radius, radius);
}

} // namespace

LinkLabel::LinkLabel(const QString& text, std::function<void()> onPress, QWidget* parent)
    : QLabel(text, parent), m_onPress(std::move(onPress))
{
    common();
    setFont(AppFont::font(13, AppFont::Weight::medium));
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, qColor(Theme::blue));
    setPalette(palette);
    // The link is never cut short.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

LinkLabel::LinkLabel(const QString& text, const QUrl& url, QWidget* parent) : QLabel(text, parent), m_url(url)
{
    common();
    setFont(AppFont::font(13, AppFont::Weight::regular));
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, qColor(Theme::dimmed));
    setPalette(palette);
}

void LinkLabel::common()
{
    installLinkAccessibility();
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setCursor(Qt::PointingHandCursor);
    KeyFocus::takeTabs(*this);
    // Room for the focus ring around the words.
    setContentsMargins(3, 1, 3, 1);
}

// A callback wins over the address. A relative address, or the empty one left by the callback
// constructor, opens nothing.
void LinkLabel::open()
{
    if (m_onPress) {
        m_onPress();
        return;
    }
    if (m_url.isValid() && !m_url.isRelative())
        QDesktopServices::openUrl(m_url);
}

void LinkLabel::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // The flag is cleared as it is read, so one left press opens the link at most once, and a
    // release without such a press does nothing.
    if (event->button() == Qt::LeftButton && std::exchange(m_pressed, false))
        open();
}

void LinkLabel::keyPressEvent(QKeyEvent* event)
{
    if (!KeyFocus::pressOnKey(*event, [this] { open(); }))
        QLabel::keyPressEvent(event);
}

void LinkLabel::focusInEvent(QFocusEvent* event)
{
    // A refused focus has already been cleared, so QLabel must not treat it as gained. The repaint
    // is due either way, to show the ring or remove it.
    if (!KeyFocus::refuseClickFocus(*this, *event))
        QLabel::focusInEvent(event);
    update();
}

void LinkLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (hasFocus())
        paintFocusRing(*this, QRectF(rect()), 4);
}

LinkedWords::LinkedWords(const QString& link, const QString& rest, std::function<void()> onPress, QWidget* parent)
    : QLabel(parent), m_link(link), m_rest(rest), m_onPress(std::move(onPress))
{
    installLinkAccessibility();
    // One label holds both, so that the plain words wrap on after the link instead of beside it.
    setTextFormat(Qt::RichText);
    setFont(AppFont::font(13, AppFont::Weight::regular));
    setWordWrap(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    KeyFocus::takeTabs(*this);
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // on hover.
    setMouseTracking(true);
    setContentsMargins(ringRoom, 0, ringRoom, 0);
    restyle();
}

void LinkedWords::changeEvent(QEvent* event)
{
    // The focus ring stands a little outside the link words, and a view draws nothing outside itself: whatever
    // margins the page gives, the sides keep room for the ring.
    if (event->type() == QEvent::ContentsRectChange) {
        const QMargins margins = contentsMargins();
        if (margins.left() < ringRoom || margins.right() < ringRoom) {
            setContentsMargins(std::max(margins.left(), ringRoom), margins.top(), std::max(margins.right(), ringRoom),
                               margins.bottom());
            // Setting the margins sends this event again, now with enough room, and that second
            // one reaches QLabel.
            return;
        }
    }
    QLabel::changeEvent(event);
}

void LinkedWords::setLinkWords(const QString& link)
{
    if (link == m_link)
        return;
    m_link = link;
    restyle();
}

void LinkedWords::setRest(const QString& rest)
{
    if (rest == m_rest)
        return;
    m_rest = rest;
    restyle();
}

void LinkedWords::restyle()
{
    // Both texts are escaped, so markup in them shows as typed. One arg() call with all four
    // values fills the places in a single pass, so a "%1" inside the words stays as it is. Nothing
    // is put between the link and the rest, so the rest must bring its own leading space.
    setText(QStringLiteral("<div style=\"line-height: 18px; color: %1\"><span style=\"color: %2; font-weight: 500\">"
                           "%3</span>%4</div>")
                .arg(qColor(Theme::dimmed).name(QColor::HexRgb), qColor(Theme::blue).name(QColor::HexRgb),
                     m_link.toHtmlEscaped(), m_rest.toHtmlEscaped()));
    setAccessibleName(m_link);
    setAccessibleDescription(m_rest.trimmed());
    update();
}

// The area that takes clicks and carries the ring: the words' width in the medium font, matching
// weight 500 in restyle(), by the 18 px line height set there. These must change together. A width
// of 80.3 gives 81.
QRect LinkedWords::linkRect() const
{
    const QRect area = contentsRect();
    const double words = QFontMetricsF(AppFont::font(13, AppFont::Weight::medium)).horizontalAdvance(m_link);
    return {area.left(), area.top(), static_cast<int>(std::ceil(words)), 18};
}

void LinkedWords::press()
{
    if (m_onPress)
        m_onPress();
}

// Accepting the press keeps it from passing on to the parent, so the release comes to this label.
void LinkedWords::mousePressEvent(QMouseEvent* event) { event->accept(); }

void LinkedWords::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && linkRect().contains(event->position().toPoint()))
        press();
}

void LinkedWords::mouseMoveEvent(QMouseEvent* event)
{
    // Only the link words are a link: the hand shows over them alone.
    if (linkRect().contains(event->position().toPoint()))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QLabel::mouseMoveEvent(event);
}

void LinkedWords::keyPressEvent(QKeyEvent* event)
{
    if (!KeyFocus::pressOnKey(*event, [this] { press(); }))
        QLabel::keyPressEvent(event);
}

void LinkedWords::focusInEvent(QFocusEvent* event)
{
    if (!KeyFocus::refuseClickFocus(*this, *event))
        QLabel::focusInEvent(event);
    update();
}

void LinkedWords::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (hasFocus())
        paintFocusRing(*this, QRectF(linkRect()).adjusted(-ringRoom, 0, ringRoom, 0), 3);
}

} // namespace tolva
