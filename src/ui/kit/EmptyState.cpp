#include "ui/kit/EmptyState.h"

#include "settings/Theme.h"
#include "ui/kit/AppFont.h"
#include "ui/kit/Colors.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Look.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tolva {
namespace {

/// The round tile behind the icon.
class IconTile : public QWidget {
public:
    explicit IconTile(QString icon) : m_icon(std::move(icon)) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Look::wellSoft());
        painter.drawEllipse(QRectF(rect()));
        painter.drawPixmap(QPointF(12, 12), Icons::tinted(m_icon, 16, qColor(Theme::dimmed), devicePixelRatioF()));
    }

private:
    QString m_icon;
};

} // namespace

EmptyState::EmptyState(const QString& icon, const QString& title, const QString& text, int width, QWidget* parent)
    : QWidget(parent), m_body(new QLabel), m_widest(width + 4)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(10);
    stack->addWidget(new IconTile(icon), 0, Qt::AlignHCenter);
    auto* heading = new QLabel(title);
    heading->setFont(tolva::font(TextStyle::heading));
    heading->setStyleSheet(QStringLiteral("color: white"));
    heading->setAlignment(Qt::AlignHCenter);
    stack->addWidget(heading);
    m_body->setFont(tolva::font(TextStyle::body));
    m_body->setStyleSheet(QStringLiteral("color: %1").arg(qColor(Theme::dimmed).name(QColor::HexArgb)));
    m_body->setAlignment(Qt::AlignHCenter);
    m_body->setWordWrap(true);
    m_body->setFixedWidth(m_widest);
    stack->addWidget(m_body, 0, Qt::AlignHCenter);
    setText(text);
}

QString EmptyState::text() const { return m_body->text(); }

void EmptyState::setText(const QString& text) { m_body->setText(text); }

} // namespace tolva
