#include "ui/kit/LinkLabel.h"

#include "settings/Theme.h"
#include "ui/kit/AppFont.h"
#include "ui/kit/Colors.h"
#include "ui/kit/KeyFocus.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace tolva {

LinkLabel::LinkLabel(const QString& text, std::function<void()> onPress, QWidget* parent)
    : QLabel(text, parent), m_onPress(std::move(onPress))
{
    style();
}

void LinkLabel::style()
{
    setFont(AppFont::font(13, AppFont::Weight::medium));
    setStyleSheet(QStringLiteral("color: %1").arg(qColor(Theme::blue).name()));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(text());
}

void LinkLabel::press()
{
    if (m_onPress)
        m_onPress();
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        press();
}

void LinkLabel::keyPressEvent(QKeyEvent* event)
{
    if (!KeyFocus::pressOnKey(*event, [this] { press(); }))
        QLabel::keyPressEvent(event);
}

void LinkLabel::focusInEvent(QFocusEvent* event)
{
    if (!KeyFocus::refuseClickFocus(*this, *event))
        QLabel::focusInEvent(event);
}

LinkedWords::LinkedWords(const QString& link, const QString& rest, std::function<void()> onPress, QWidget* parent)
    : QLabel(parent), m_onPress(std::move(onPress))
{
    // One label holds both, so that the plain words wrap on after the link instead of beside it.
    setTextFormat(Qt::RichText);
    setText(QStringLiteral("<a href=\"#\" style=\"color: %1; text-decoration: none; font-weight: 500\">%2</a>%3")
                .arg(qColor(Theme::blue).name(), link.toHtmlEscaped(), rest.toHtmlEscaped()));
    setFont(AppFont::font(13, AppFont::Weight::regular));
    setStyleSheet(QStringLiteral("color: white"));
    setWordWrap(true);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(link + rest);
    connect(this, &QLabel::linkActivated, this, [this] { press(); });
}

void LinkedWords::press()
{
    if (m_onPress)
        m_onPress();
}

} // namespace tolva
