/*
 * Keeps the area's own vertical bar as the hidden holder of range and position, and mirrors it in
 * a second bar that floats over the right edge. Signals tie the two together both ways, so wheel,
 * keyboard and dragging end in the same position. Scrolling or entering the view reveals the
 * floating bar and restarts one shared timer, which hides it again once it is neither hovered nor
 * dragged.
 */
#include "ui/kit/OverlayScrollView.h"

#include <QEvent>
#include <QScrollBar>

namespace tolva {

OverlayScrollView::OverlayScrollView(int gutter, QWidget* parent)
    : QScrollArea(parent), m_gutter(gutter), m_scroller(new QScrollBar(Qt::Vertical, this))
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // The area's own bars never show, so they never take width from the viewport; the vertical one still
    // carries the range and the position, and the floating scroller mirrors it.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The gutter is reserved even while nothing scrolls, so the content is not laid out anew when
    // the scroller appears.
    setViewportMargins(0, 0, m_gutter, 0);
    setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_scroller->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 2px 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 56); border-radius: 4px; min-height: 28px; }"
        "QScrollBar::handle:vertical:hover { background: rgba(255, 255, 255, 96); }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    m_scroller->hide();

    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this](int min, int max) {
        m_scroller->setRange(min, max);
        if (!scrollable())
            m_scroller->hide();
    });
    connect(bar, &QScrollBar::valueChanged, this, [this](int value) {
        m_scroller->setValue(value);
        reveal();
    });
    // This closes a loop with the connection above, which ends by itself because a bar does not
    // signal when it is set to the value it already has.
    connect(m_scroller, &QScrollBar::valueChanged, bar, &QScrollBar::setValue);
    m_scroller->installEventFilter(this);

    m_hide.setSingleShot(true);
    m_hide.setInterval(hideDelayMs);
    connect(&m_hide, &QTimer::timeout, this, [this] {
        // A scroller under the pointer or being dragged stays until it is let go.
        if (m_scroller->underMouse() || m_scroller->isSliderDown())
            return;
        m_scroller->hide();
    });
    place();
}

bool OverlayScrollView::scrollable() const { return verticalScrollBar()->maximum() > verticalScrollBar()->minimum(); }

void OverlayScrollView::place()
{
    QScrollBar* bar = verticalScrollBar();
    // The steps have no connection of their own, so they are copied here, on each resize and each
    // reveal. In a view 180 wide the scroller starts at x = 170.
    m_scroller->setPageStep(bar->pageStep());
    m_scroller->setSingleStep(bar->singleStep());
    m_scroller->setGeometry(width() - scrollerWidth, 0, scrollerWidth, height());
    m_scroller->raise();
}

void OverlayScrollView::reveal()
{
    if (!scrollable())
        return;
    place();
    m_scroller->show();
    hideLater();
}

// Starting a running timer restarts it, so the delay counts from the latest call.
void OverlayScrollView::hideLater() { m_hide.start(); }

void OverlayScrollView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    place();
    if (!scrollable())
        m_scroller->hide();
}

void OverlayScrollView::enterEvent(QEnterEvent* event)
{
    QScrollArea::enterEvent(event);
    reveal();
}

void OverlayScrollView::leaveEvent(QEvent* event)
{
    QScrollArea::leaveEvent(event);
    hideLater();
}

bool OverlayScrollView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroller) {
        if (event->type() == QEvent::Leave || event->type() == QEvent::MouseButtonRelease)
            hideLater();
        else if (event->type() == QEvent::Enter)
            m_hide.stop();
    }
    // The event is only observed; the scroller still handles it, and the base class needs the call
    // for its own watch on the content widget.
    return QScrollArea::eventFilter(watched, event);
}

} // namespace tolva
