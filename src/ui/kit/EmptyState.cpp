#include "ui/kit/EmptyState.h"

#include "settings/Theme.h"
#include "ui/kit/AppFont.h"
#include "ui/kit/Colors.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Look.h"
#include "ui/kit/WindowParts.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace tolva {
namespace {

/// The round tile behind the icon.
class IconTile : public QWidget {
public:
    explicit IconTile(QString icon) : m_icon(std::move(icon)) { setFixedSize(36, 36); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Look::wellSoft());
        painter.drawEllipse(QRectF(rect()));
        painter.drawPixmap(QPointF(10, 10), Icons::tinted(m_icon, 16, qColor(Theme::dimmed), devicePixelRatioF()));
    }

private:
    QString m_icon;
};

} // namespace

EmptyState::EmptyState(const QString& icon, const QString& title, const QString& text, int width, QWidget* parent)
    : QWidget(parent), m_body(new QLabel), m_widest(width + 4)
{
    setFixedWidth(m_widest);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(0);
    stack->addWidget(new IconTile(icon), 0, Qt::AlignHCenter);
    stack->addSpacing(12);
    // The title keeps a line box of 16 points whatever the font's own pitch.
    QLabel* heading = WindowParts::lineLabel(title, tolva::font(TextStyle::heading), 16);
    heading->setAlignment(Qt::AlignHCenter);
    stack->addWidget(heading);
    stack->addSpacing(4);
    m_body->setFont(tolva::font(TextStyle::body));
    m_body->setStyleSheet(QStringLiteral("color: %1").arg(qColor(Theme::dimmed).name(QColor::HexArgb)));
    m_body->setAlignment(Qt::AlignHCenter);
    m_body->setWordWrap(true);
    stack->addWidget(m_body, 0, Qt::AlignHCenter);
    setText(text);
}

QString EmptyState::text() const { return m_text; }

int EmptyState::balancedWidth(const std::function<int(int width)>& heightAt, int widest)
{
    // The narrowest width that keeps the number of lines the text has at full width, so that its lines come out
    // of even length instead of ending on a short last one.
    const int full = heightAt(widest);
    int lo = 0, hi = widest;
    while (widest > 1 && hi - lo > 1) {
        const int mid = (lo + hi + 1) / 2;
        if (heightAt(mid) > full)
            lo = mid;
        else
            hi = mid;
    }
    return hi;
}

void EmptyState::setText(const QString& text)
{
    m_text = text;
    WindowParts::setWrappingText(*m_body, text, lineHeight(TextStyle::body));
    // A label of fixed width measures every width as that one: it is measured free.
    m_body->setMinimumSize(0, 0);
    m_body->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The label is measured as it draws itself, so that the width found and the lines shown agree; its height is
    // then the height of those lines, whatever room the page around it offers.
    const int width =
        balancedWidth([this](int candidate) { return m_body->heightForWidth(std::max(candidate, 1)); }, m_widest);
    m_body->setFixedSize(width, m_body->heightForWidth(width));
}

} // namespace tolva
