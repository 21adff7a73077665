// Where the lumo's panel is, whether it is on screen, and its docking into the welcome window.
#include "ui/lumo/VoiceSphere.h"

#include "base/Log.h"
#include "settings/Settings.h"
#include "ui/kit/AppFont.h"
#include "ui/kit/PalettePanel.h"
#include "ui/lumo/FindRing.h"
#include "ui/lumo/HoverLabel.h"
#include "ui/lumo/SphereContent.h"
#include "ui/lumo/SphereLayerView.h"
#include "ui/lumo/SphereShell.h"
#include "ui/lumo/WellButton.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <numbers>

namespace tolva {
namespace {

// Holds the replacement for Qt's screen list, handed out by reference so that setScreensSource()
// can write it and screens() can read it. While it is an empty function, Qt is asked.
std::function<std::vector<SphereScreen>()>& screensSource()
{
    static std::function<std::vector<SphereScreen>()> source;
    return source;
}

QString one(double x) { return QString::number(x, 'f', 1); }
QString spot(QPointF p) { return one(p.x()) + QLatin1Char(',') + one(p.y()); }

bool differs(QPointF a, QPointF b) { return std::abs(a.x() - b.x()) > 0.5 || std::abs(a.y() - b.y()) > 0.5; }

QString modeName(VoiceSphere::Mode mode)
{
    switch (mode) {
    case VoiceSphere::Mode::rest: return QStringLiteral("rest");
    case VoiceSphere::Mode::speaking: return QStringLiteral("speaking");
    case VoiceSphere::Mode::processing: return QStringLiteral("processing");
    case VoiceSphere::Mode::chooser: return QStringLiteral("chooser");
    }
    return {};
}

/// The primary screen, which stored spots are measured from; the first of the screens.
QRectF primaryFrame()
{
    // Without a screen this is an empty rectangle, so conversions of stored spots still get a
    // value to work with.
    const auto all = VoiceSphere::screens();
    return all.empty() ? QRectF() : all.front().frame;
}

} // namespace

// Passing an empty function brings Qt's own list back.
void VoiceSphere::setScreensSource(std::function<std::vector<SphereScreen>()> source)
{
    screensSource() = std::move(source);
}

std::vector<SphereScreen> VoiceSphere::screens()
{
    if (screensSource())
        return screensSource()();
    std::vector<SphereScreen> list;
    // The primary screen comes first.
    for (const QScreen* screen : QGuiApplication::screens())
        list.push_back({QRectF(screen->geometry()), QRectF(screen->availableGeometry()), screen->devicePixelRatio()});
    return list;
}

// A stored spot is relative to the primary screen, so it is converted first and then put to
// acceptedSpot() with the screens of this moment. Callers must expect an empty answer even when
// something is stored.
std::optional<QPointF> VoiceSphere::savedSpot() const
{
    const auto stored = Settings::sphereOrigin();
    if (!stored)
        return std::nullopt;
    return SpherePlacement::acceptedSpot(SpherePlacement::fromStored(*stored, primaryFrame()), screens());
}

// The saved spot wins; otherwise the default place on the screen chosen for the pointer is taken.
// With no screen at all the result is the origin (0, 0).
QPointF VoiceSphere::freshHome() const
{
    if (const auto saved = savedSpot())
        return *saved;
    const auto screen = SpherePlacement::screenAt(QCursor::pos(), screens());
    return screen ? SpherePlacement::defaultHome(*screen) : QPointF();
}

// Stores the home and not the anchor, in the same primary-screen coordinates that savedSpot()
// converts back.
void VoiceSphere::saveSpot() { Settings::setSphereOrigin(SpherePlacement::toStored(m_home, primaryFrame())); }

// The width the panel needs for the widest label its present mode can show, measured before any
// label is up. In the chooser that covers the names of the whole row, so moving from button to
// button does not resize the panel. Processing has no label of its own and counts as 0.
double VoiceSphere::labelSpan() const
{
    double span = 0;
    switch (m_mode) {
    case Mode::chooser: {
        const auto names = [](const QString& text) {
            return QFontMetricsF(AppFont::font(13, AppFont::Weight::medium)).horizontalAdvance(text);
        };
        span = m_row.labelSpan(names, &HoverLabel::chip);
        break;
    }
    case Mode::speaking: span = HoverLabel::chip(QStringLiteral("Stop")); break;
    case Mode::rest: span = HoverLabel::chip(restHint()); break;
    case Mode::processing: break;
    }
    // A notice can stand in any mode, so it competes with the mode's own label and the wider one
    // counts.
    if (const auto& notice = m_notices.text())
        span = std::max(span, HoverLabel::chip(*notice));
    return span;
}

// Every change of place or size comes through here: it finds the screen, lets SpherePlacement fit
// the panel round the anchor and takes the corrected anchor back. The width is a minimum that
// labelSpan() may raise. A running glide is stopped first, or its next tick would move the panel
// back onto the old path.
void VoiceSphere::layoutPanel(double width, bool glide)
{
    m_glideTimer.stop();
    // The home is chosen at the first layout and not earlier. settleHome() and screensChanged() do
    // nothing until this has happened.
    if (!m_placed) {
        m_anchor = m_home = freshHome();
        if (!savedSpot())
            Log::write(QStringLiteral("sphere: origin ") + spot(m_anchor));
        m_placed = true;
    }
    const double w = std::max(width, labelSpan());

    if (m_dockHost) {
        // Rounds up to an even number, so that half the width is whole and the lumo's middle falls
        // on a pixel edge: 301 becomes 302, 302 stays.
        const double side = std::ceil((w + 2 * SpherePlacement::sideRoom) / 2) * 2;
        m_content->setGeometry(static_cast<int>(std::round((m_dockHost->width() - side) / 2)), 0,
                               static_cast<int>(side), static_cast<int>(SpherePlacement::panelHeight));
        // The label is placed again with the new width: a notice stands centred, whatever was hovered before.
        refreshLabel();
        return;
    }

    const auto all = screens();
    std::optional<SphereScreen> screen;
    // During a drag the pointer decides the screen, as the anchor may still lie on the one being
    // left. Otherwise it is the screen holding the anchor, and the pointer's screen when none
    // does.
    if (m_dragging && m_dragPointer)
        screen = SpherePlacement::screenAt(*m_dragPointer, all);
    else {
        for (const SphereScreen& s : all)
            if (s.frame.contains(m_anchor))
                screen = s;
        if (!screen)
            screen = SpherePlacement::screenAt(QCursor::pos(), all);
    }
    if (!screen)
        return; // no screen at all: leave the panel where it is until one comes back
    const SpherePlacement::Placed placed = SpherePlacement::place(m_anchor, w, *screen);
    if (m_placed && !m_dragging && differs(placed.anchor, m_anchor))
        Log::write(QStringLiteral("sphere: origin ") + spot(placed.anchor));
    // The fitted anchor replaces the requested one, so later moves and comparisons start from
    // where the panel really stands.
    m_anchor = placed.anchor;

    const QRect frame = placed.frame.toAlignedRect();
    // A glide only moves the panel and cannot resize it, so a hidden panel or one whose size
    // changes is set in place at once.
    if (glide && m_panel->isVisible() && m_panel->size() == frame.size()) {
        startGlide(placed.frame);
    } else {
        m_panel->setGeometry(frame);
    }
    m_content->setGeometry(0, 0, frame.width(), frame.height());
    refreshLabel();
    // A parked panel gets its new geometry but stays hidden; syncParked() shows it later at the
    // right spot.
    if (!m_parkedOut) {
        if (!m_panel->isVisible() && presented() == this)
            m_panel->show();
        m_panel->keepAbove();
    }
    if (m_ring->running())
        m_ring->moveTo(QPointF(placed.frame.center().x(), placed.frame.bottom() - SpherePlacement::centreLift));
}

// Lays out what is inside the panel, measured from the panel's foot and middle. It ends with
// reshape(), because the clickable outline and the shadows follow the geometry set here.
void VoiceSphere::layoutContent(double width)
{
    const double centreY = SpherePlacement::panelHeight - SpherePlacement::centreLift;
    const QRectF body(width / 2 - m_shellWidth / 2, centreY - m_shellHeight / 2, m_shellWidth, m_shellHeight);
    m_shell->setGeometry(body.toAlignedRect());
    m_light->setGeometry(m_shell->rect());
    if (m_rowShown) {
        m_stack->adjustSize();
        const QSize row = m_stack->sizeHint();
        m_stack->setGeometry((m_shell->width() - row.width()) / 2, (m_shell->height() - 28) / 2, row.width(), 28);
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_stack->graphicsEffect()))
            effect->setOpacity(m_rowOpacity);
        // The row takes clicks only while it is more than half visible, and it is hidden
        // altogether at an opacity of 0.02 or less.
        for (WellButton* button : rowButtons())
            button->setEnabled(m_rowOpacity > 0.5);
        // While the row fades out the grain returns in step with it: a row at 0.3 leaves the grain
        // at 0.7. At other times the grain is full.
        m_light->setGrainAlpha(m_motion.fadingOut() ? 1 - m_rowOpacity : 1);
        m_stack->setVisible(m_rowOpacity > 0.02);
    } else {
        m_stack->hide();
    }
    if (m_label->isVisible()) {
        const double lw = m_label->fittingWidth();
        const double bottom = SpherePlacement::panelHeight - 68;
        // The label's centre is an offset from the panel's middle, so 0 centres it over the lumo.
        m_label->setGeometry(static_cast<int>(std::round(width / 2 + m_labelCenter - lw / 2)),
                             static_cast<int>(bottom - HoverLabel::height), static_cast<int>(lw), HoverLabel::height);
    }
    reshape();
}

void VoiceSphere::reshape()
{
    // The panel takes clicks only on the body and the label; with a compositing manager the edge pixel is kept
    // for its soft edge, without one the cut is exact so that no black shows.
    const int grow = m_panel->translucent() ? 1 : 0;
    const QRect body = m_shell->geometry().adjusted(-grow, -grow, grow, grow);
    QPainterPath path;
    // A radius of half the height makes the body's ends full half circles.
    const double r = body.height() / 2.0;
    path.addRoundedRect(QRectF(body), r, r);
    QRegion shape(path.toFillPolygon().toPolygon());
    if (m_label->isVisible()) {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(m_label->geometry().adjusted(-grow, -grow, grow, grow)), 11, 11);
        shape = shape.united(QRegion(bubble.toFillPolygon().toPolygon()));
    }
    m_panel->setShape(shape);
    // Soft shadows need a see-through panel, and a docked lumo has none. The list is emptied in
    // the other case so that shadows from before docking do not linger.
    if (m_panel->translucent() && !m_dockHost) {
        std::vector<SphereContent::Shadow> shadows{{QRectF(m_shell->geometry()), r, 8, 4}};
        if (m_label->isVisible())
            shadows.push_back({QRectF(m_label->geometry()), 11, 4, 2});
        m_content->setShadows(std::move(shadows));
    } else {
        m_content->setShadows({});
    }
    m_light->backdropChanged();
}

// Starts from the panel's present geometry, so a glide that interrupts another goes on from where
// that one had got to.
void VoiceSphere::startGlide(const QRectF& frame)
{
    m_glideFrom = QRectF(m_panel->geometry());
    m_glideTo = frame;
    m_glideClock.start();
    m_glideTimer.start();
}

void VoiceSphere::glideTick()
{
    // Progress follows the clock and not the number of ticks, so a late tick makes a larger step
    // but the glide still ends after 300 ms. The cosine eases both ends: at 75 ms t is 0.25 and
    // the panel has covered about 15 % of the way, at 150 ms half.
    const double t = std::min(static_cast<double>(m_glideClock.elapsed()) / 300.0, 1.0);
    const double e = 0.5 - std::cos(std::numbers::pi * t) / 2;
    const QPointF origin = m_glideFrom.topLeft() + (m_glideTo.topLeft() - m_glideFrom.topLeft()) * e;
    m_panel->move(origin.toPoint());
    if (m_ring->running())
        m_ring->moveTo(QPointF(origin.x() + m_glideTo.width() / 2,
                               origin.y() + SpherePlacement::panelHeight - SpherePlacement::centreLift));
    if (t >= 1)
        m_glideTimer.stop();
}

// Brings a resting lumo back to its home. It keeps still in other modes, during a drag and while
// docked, so callers may use it freely once such a state ends.
void VoiceSphere::settleHome()
{
    if (!m_placed || m_mode != Mode::rest || m_dragging || m_dockHost)
        return;
    // A home whose screen has gone is replaced, and the move counts as unseen since there is no
    // visible start to glide from.
    if (!SpherePlacement::onAScreen(m_home, screens())) {
        m_home = freshHome();
        m_movedUnseen = true;
        Log::write(QStringLiteral("sphere: off every screen, home ") + spot(m_home));
    }
    if (differs(m_anchor, m_home)) {
        // The anchor is set before the layout, which places the panel round it. The glide is left
        // out after an unseen move or when reduced motion is asked for.
        m_anchor = m_home;
        layoutPanel(m_shellWidth, !m_movedUnseen && !reduceMotion());
    }
    m_movedUnseen = false;
}

void VoiceSphere::screensChanged()
{
    if (!m_placed || m_dragging)
        return;
    // The saved spot is tried again at each change, so a screen that comes back gets its lumo
    // back.
    if (const auto saved = savedSpot(); saved && differs(*saved, m_home)) {
        m_home = *saved;
        m_movedUnseen = true;
    }
    if (!SpherePlacement::onAScreen(m_home, screens()))
        m_movedUnseen = true;
    if (m_mode == Mode::rest)
        settleHome();
    else if (!SpherePlacement::onAScreen(m_anchor, screens()))
        layoutPanel(m_shellWidth, false); // a capture goes on: keep the panel on a screen that is there
}

void VoiceSphere::dragBegan()
{
    // The start points stay empty until the first dragMoved(), which takes them from the pointer
    // it is given.
    m_dragPointerStart.reset();
    m_dragAnchorStart.reset();
    m_dragPointer.reset();
    m_dragging = true;
    if (onPointerCancel)
        onPointerCancel();
}

void VoiceSphere::dragMoved(QPointF pointer)
{
    if (!m_dragPointerStart) {
        m_dragPointerStart = pointer;
        m_dragAnchorStart = m_anchor;
    }
    m_dragPointer = pointer;
    // Reckoned from the start of the drag and not from the last step, so corrections by the layout
    // do not add up. With an anchor of (500, 400) and a pointer gone from (510, 420) to (530,
    // 410), the anchor asked for is (520, 390).
    m_anchor = *m_dragAnchorStart + (pointer - *m_dragPointerStart);
    layoutPanel(m_shellWidth, false);
    // Read after the layout, so the home is the fitted spot and dragEnded() saves that one.
    m_home = m_anchor;
}

void VoiceSphere::dragEnded()
{
    m_dragging = false;
    m_dragPointerStart.reset();
    m_dragAnchorStart.reset();
    m_dragPointer.reset();
    saveSpot();
    Log::write(QStringLiteral("sphere: origin ") + spot(m_home) + QStringLiteral(" (dragged)"));
}

void VoiceSphere::setParked(bool on, const std::optional<QString>& reason)
{
    QString line = QStringLiteral("sphere: park ") + (on ? QStringLiteral("on") : QStringLiteral("off"));
    if (reason)
        line += QStringLiteral(" (") + *reason + QLatin1Char(')');
    Log::write(line);
    m_parked = on;
    syncParked(0);
}

// Decides whether the panel is out of sight. It goes out only when parked, at rest and without a
// notice, after a delay in seconds or at once; otherwise a panel that was out comes back. Call it
// after a change to any of these three.
void VoiceSphere::syncParked(double delay)
{
    // A departure still waiting is cancelled first, so a notice that arrives during the delay
    // keeps the panel in view.
    m_parkTimer.stop();
    if (m_dockHost)
        return;
    if (m_parked && m_mode == Mode::rest && !m_notices.text()) {
        if (delay > 0)
            m_parkTimer.start(static_cast<int>(delay * 1000));
        else
            goOut(QStringLiteral("sphere: out (parked, at once)"));
        return;
    }
    if (m_parkedOut) {
        m_parkedOut = false;
        if (presented() == this) {
            m_panel->show();
            m_panel->keepAbove();
        }
        const QString why = !m_parked          ? QStringLiteral("unparked")
                            : m_notices.text() ? QStringLiteral("notice")
                                               : modeName(m_mode);
        Log::write(QStringLiteral("sphere: back (") + why + QLatin1Char(')'));
    }
}

void VoiceSphere::goOut(const QString& line)
{
    // Repeated calls while already out add no second log line.
    if (!m_parkedOut)
        Log::write(line);
    m_parkedOut = true;
    m_ring->stop();
    m_panel->hide();
}

bool VoiceSphere::eventFilter(QObject* watched, QEvent* event)
{
    // Expose events go to the native window and not to the widget, hence the comparison with its
    // handle. The event is passed on and not consumed.
    if (event->type() == QEvent::Expose && watched == m_panel->windowHandle())
        exposureChanged(m_panel->windowHandle()->isExposed());
    return QObject::eventFilter(watched, event);
}

void VoiceSphere::exposureChanged(bool exposed)
{
    // Only a record: a lumo out of sight without being parked is a fault worth finding in the log.
    if (m_dockHost)
        return;
    if (!exposed) {
        m_sightCheck.start();
        return;
    }
    m_sightCheck.stop();
    if (m_unaccountedOut) {
        m_unaccountedOut = false;
        Log::write(QStringLiteral("sphere: visible again (") + whereabouts() + QLatin1Char(')'));
    }
}

void VoiceSphere::dock(QWidget* host, std::function<bool()> clicks)
{
    // The click test is replaced even when the host stays the same; the rest is done only for a
    // new host.
    m_dockedClicks = std::move(clicks);
    if (m_dockHost == host)
        return;
    m_dockHost = host;
    m_glideTimer.stop();
    m_ring->stop();
    m_content->setParent(host);
    // Qt hides a widget when its parent changes, so the content must be shown again.
    m_content->show();
    m_shell->allowsMove = false;
    m_panel->hide();
    layoutPanel(m_shellWidth, false);
    Log::write(QStringLiteral("sphere: docked in the welcome"));
}

// Returns the content to the floating panel. If the host window is visible, the anchor is set to
// where the lumo is seen now, so a resting lumo can glide home from there; if not, it is placed
// without a glide.
void VoiceSphere::undock()
{
    if (!m_dockHost)
        return;
    if (QWidget* window = m_dockHost->window(); window && window->isVisible()) {
        const QPoint centre = m_content->mapToGlobal(QPoint(
            m_content->width() / 2, static_cast<int>(SpherePlacement::panelHeight - SpherePlacement::centreLift)));
        m_anchor = QPointF(centre.x(), centre.y() + 20);
        m_movedUnseen = false;
    } else {
        m_movedUnseen = true;
    }
    // Cleared before the calls below, since layoutPanel(), syncParked() and settleHome() all treat
    // the lumo as docked while it is set.
    m_dockHost = nullptr;
    m_dockedClicks = nullptr;
    m_content->setParent(m_panel.get());
    m_content->show();
    m_shell->allowsMove = m_mode == Mode::rest;
    Log::write(QStringLiteral("sphere: undocked"));
    layoutPanel(m_shellWidth, false);
    syncParked(0);
    if (m_mode == Mode::rest)
        settleHome();
}

void VoiceSphere::showRing()
{
    if (m_mode != Mode::rest || m_parkedOut || !m_panel->isVisible())
        return;
    const QRect frame = m_panel->geometry();
    // QRect::bottom() is the last row inside the rectangle, so 1 is added for the true edge: y 100
    // and height 200 give 299, and the edge is at 300.
    m_ring->show(QPointF(frame.center().x() + 0.5, frame.bottom() + 1 - SpherePlacement::centreLift),
                 reduceMotion() ? FindRing::Motion::reduced : FindRing::Motion::full);
    m_panel->raise();
}

// Builds the log's description of the panel, such as "mode rest, ordered in, at 640,980".
QString VoiceSphere::whereabouts() const
{
    QStringList parts{QStringLiteral("mode ") + modeName(m_mode),
                      m_panel->isVisible() ? QStringLiteral("ordered in") : QStringLiteral("ordered out")};
    parts.append(QStringLiteral("at %1,%2")
                     .arg(QString::number(std::round(m_anchor.x())), QString::number(std::round(m_anchor.y()))));
    return parts.join(QStringLiteral(", "));
}

} // namespace tolva
