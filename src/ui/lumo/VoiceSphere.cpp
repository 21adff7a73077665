/*
 * Moves the lumo between its modes and animates its body between a small square and a wider pill.
 * Each mode call goes through apply(), which picks the target size and the clicks and drags
 * allowed, then either settles at once or starts the motion timer. While that timer runs, m_motion
 * works out the size and the row's opacity, and motionTick() copies them into the m_shell and
 * m_row fields before laying out again. Input levels take a path of their own, from setLevel()
 * through the meter to the particle view.
 */
#include "ui/lumo/VoiceSphere.h"

#include "base/Log.h"
#include "platform/Compositing.h"
#include "platform/DisplaySleep.h"
#include "platform/MotionPreference.h"
#include "settings/Settings.h"
#include "settings/Theme.h"
#include "ui/kit/Colors.h"
#include "ui/kit/PalettePanel.h"
#include "ui/kit/ScreenWatch.h"
#include "ui/lumo/FindRing.h"
#include "ui/lumo/HoverLabel.h"
#include "ui/lumo/PaletteMeter.h"
#include "ui/lumo/SphereContent.h"
#include "ui/lumo/SphereLayerView.h"
#include "ui/lumo/SphereShell.h"
#include "ui/lumo/WellButton.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace tolva {
namespace {

// The QPointer turns null by itself when the sphere is destroyed, so presented() then returns null
// instead of a dangling pointer.
QPointer<VoiceSphere>& presentedSphere()
{
    static QPointer<VoiceSphere> sphere;
    return sphere;
}

ParticleField::Kind kindOf(VoiceSphere::Mode mode)
{
    switch (mode) {
    case VoiceSphere::Mode::rest: return ParticleField::Kind::rest;
    case VoiceSphere::Mode::speaking: return ParticleField::Kind::speak;
    case VoiceSphere::Mode::processing: return ParticleField::Kind::process;
    case VoiceSphere::Mode::chooser: return ParticleField::Kind::chooser;
    }
    // Reached only by a value outside the enumerators; having no default case lets the compiler
    // warn when a new mode is not handled.
    return ParticleField::Kind::rest;
}

/// The start key as its cap reads on this system.
QString keyWord(HoldKey key)
{
    switch (key) {
    case HoldKey::fn: return QStringLiteral("Right Ctrl");
    case HoldKey::option: return QStringLiteral("Alt");
    case HoldKey::command: return QStringLiteral("Super");
    // These two have no key cap to name; restHint() deals with both before it calls this.
    case HoldKey::shortcut:
    case HoldKey::off: break;
    }
    return {};
}

PanelSurface panelSurface(const Platform& platform)
{
    // A platform without a compositing object counts as one where compositing is off.
    return {platform.compositing && platform.compositing->isActive(), platform.inputShape};
}

// Rest is 40 by 40 and the pill 140 by 38. Speaking and processing share the pill, so apply()
// finds nothing to animate between them once the body has settled.
constexpr double restSide = 40;
constexpr double pillWidth = 140;
constexpr double pillHeight = 38;
// The display server tells that the panel went out of sight a moment after it did; parking and bringing back
// the lumo in quick succession leaves such a report behind, so the lumo looks again after this long.
constexpr int sightCheckMs = 500;

} // namespace

// The panel is held by a unique_ptr, while the widgets built inside it are kept as raw pointers
// and must not be deleted here.
VoiceSphere::VoiceSphere(const Platform& platform)
    : m_motionPreference(platform.motion), m_panel(std::make_unique<PalettePanel>(panelSurface(platform))),
      m_meter(std::make_unique<PaletteMeter>(0.16f)), m_ring(std::make_unique<FindRing>(panelSurface(platform)))
{
    m_panel->setObjectName(QStringLiteral("lumo"));
    m_panel->setWindowTitle(QStringLiteral("Tolva lumo"));
    m_panel->resize(static_cast<int>(SpherePlacement::panelWidth(restSide, 1)),
                    static_cast<int>(SpherePlacement::panelHeight));
    m_content = new SphereContent(m_panel.get());
    m_content->setGeometry(m_panel->rect());

    m_shell = new SphereShell(m_content);
    m_shell->setAccessibleName(QStringLiteral("Start capture"));
    m_light = m_shell->light();

    m_stack = new QWidget(m_shell);
    m_stackLayout = new QHBoxLayout(m_stack);
    m_stackLayout->setContentsMargins(0, 0, 0, 0);
    m_stackLayout->setSpacing(static_cast<int>(ChooserRow::gap));
    m_stack->setGraphicsEffect(new QGraphicsOpacityEffect(m_stack));
    m_stack->hide();

    m_label = new HoverLabel(m_content);
    m_label->hide();

    // The meter hands levels back through this callback, so setLevel() never touches the particle
    // view directly.
    m_meter->onLevel = [this](float level) { m_light->setLevel(level); };

    m_shell->onDown = [this] {
        if (onPointerDown)
            onPointerDown();
    };
    m_shell->onUp = [this] {
        // While docked, a click counts only if the host supplied a predicate and it returns true;
        // an empty predicate blocks the click.
        if (m_dockHost && !(m_dockedClicks && m_dockedClicks()))
            return;
        if (onPointerUp)
            onPointerUp();
    };
    m_shell->onDragBegan = [this] { dragBegan(); };
    m_shell->onDrag = [this](QPointF p) { dragMoved(p); };
    m_shell->onDragEnded = [this] { dragEnded(); };
    m_shell->onHover = [this] {
        // Leaving the sphere ends the wait that apply() began, so the next hover shows the hint.
        // The label is refreshed before the panel is laid out, so the layout finds the new text.
        if (!m_shell->hovered())
            m_hintWaits = false;
        refreshLabel();
        layoutPanel(m_shellWidth, false);
    };
    m_shell->onSecondary = [this] {
        if (!m_dockHost && onSecondaryClick)
            onSecondaryClick();
    };

    m_motionClock.start();
    m_motionTimer.setTimerType(Qt::PreciseTimer);
    // Integer division gives 8 ms, about 125 ticks a second. motionTick() measures the time that
    // really passed, so late ticks do not slow the motion.
    m_motionTimer.setInterval(1000 / 120);
    connect(&m_motionTimer, &QTimer::timeout, this, &VoiceSphere::motionTick);
    m_glideTimer.setTimerType(Qt::PreciseTimer);
    m_glideTimer.setInterval(1000 / 120);
    connect(&m_glideTimer, &QTimer::timeout, this, &VoiceSphere::glideTick);
    m_sightCheck.setSingleShot(true);
    m_sightCheck.setInterval(sightCheckMs);
    connect(&m_sightCheck, &QTimer::timeout, this, [this] {
        const QWindow* window = m_panel->windowHandle();
        // Everything is checked again when the timer fires, because the panel may have been
        // parked, docked or exposed meanwhile. The flag set below keeps the same absence from
        // being logged again.
        if (window && !window->isExposed() && m_panel->isVisible() && !m_parkedOut && !m_dockHost &&
            !m_unaccountedOut) {
            m_unaccountedOut = true;
            Log::write(QStringLiteral("sphere: not visible, not parked (") + whereabouts() + QLatin1Char(')'));
        }
    });
    m_noticeTimer.setSingleShot(true);
    m_parkTimer.setSingleShot(true);
    connect(&m_parkTimer, &QTimer::timeout, this, [this] {
        // The delay may outlast the reason for it, so the panel goes out only if it is still
        // parked, at rest and without a notice.
        if (m_parked && m_mode == Mode::rest && !m_notices.text())
            goOut(QStringLiteral("sphere: out (parked, after the close)"));
    });

    // The second callback waits for the next turn of the event loop; with the sphere as the
    // timer's context, the call is dropped if the sphere is gone by then.
    followScreens(
        this, [this] { screensChanged(); }, [this] { QTimer::singleShot(0, this, &VoiceSphere::screensChanged); });
}

// Defined here because the header only forward-declares the panel, meter and ring, and unique_ptr
// needs the complete types to delete them.
VoiceSphere::~VoiceSphere() = default;

VoiceSphere* VoiceSphere::presented() { return presentedSphere().data(); }

bool VoiceSphere::reduceMotion() const { return m_motionPreference && m_motionPreference->reduced(); }

// The 26 dB above -46 dB map to 0..1, and the exponent below 1 lifts quiet speech: -33 dB gives 13
// / 26 = 0.5, which becomes about 0.59.
float VoiceSphere::speechLevel(float db) { return std::pow(std::clamp((db + 46.0f) / 26.0f, 0.0f, 1.0f), 0.75f); }

// winId() creates the native window if there is none yet, so this call can have that side effect.
quint32 VoiceSphere::windowID() const { return static_cast<quint32>(m_panel->winId()); }

double VoiceSphere::particleClock() const { return m_light->field().clock; }

QString VoiceSphere::restHint()
{
    // The setting is read on every call, so a changed key shows the next time the label is
    // refreshed. HoldKey::option gives "Tap Alt or click to capture".
    const HoldKey key = Settings::holdKey();
    if (key == HoldKey::off)
        return QStringLiteral("Click to capture");
    if (key == HoldKey::shortcut)
        return QStringLiteral("Tap ") + Settings::shortcut(Shortcut::dictate).display() +
               QStringLiteral(" or click to capture");
    return QStringLiteral("Tap ") + keyWord(key) + QStringLiteral(" or click to capture");
}

bool VoiceSphere::anyTimerRuns() const
{
    return m_light->ticking() || m_meter->running() || m_motionTimer.isActive() || m_glideTimer.isActive() ||
           m_ring->ticking() || m_parkTimer.isActive();
}

void VoiceSphere::followDisplaySleep(DisplaySleep& displays)
{
    // The handler may outlive the sphere, so it holds a QPointer and reads m_light only after
    // checking it.
    displays.setHandler([sphere = QPointer<VoiceSphere>(this)](bool asleep) {
        if (!sphere)
            return;
        SphereLayerView* light = sphere->m_light;
        if (asleep)
            light->screensSlept();
        else
            light->screensWoke();
        Log::write(QStringLiteral("sphere: displays %1, ticker %2")
                       .arg(asleep ? QStringLiteral("asleep") : QStringLiteral("awake"),
                            light->ticking() ? QStringLiteral("on") : QStringLiteral("off")));
    });
}

void VoiceSphere::showFramesThrough(WindowPixels& pixels)
{
    // Beneath the particles lie the panel's fill and, over a compositing manager, the body's shadow; in the
    // welcome window whatever that window draws, which is not known here.
    m_light->showFramesDirectly(&pixels, [this](QPainter& painter) {
        // False tells the caller that no background was painted.
        if (m_dockHost)
            return false;
        if (!m_panel->translucent()) {
            painter.fillRect(m_light->rect(), qColor(Theme::graphite));
            return true;
        }
        // The painter starts in the particle view's coordinates, while the shadows are drawn in
        // the content's. With the view at (30, 10) in the content, the shift brings content point
        // (30, 10) to the painter's origin.
        painter.translate(-QPointF(m_light->mapTo(m_content, QPoint(0, 0))));
        m_content->paintShadows(painter);
        return true;
    });
}

void VoiceSphere::present()
{
    presentedSphere() = this;
    // Settling without animation gives the panel its size and layout before it is first shown.
    apply(Mode::rest, false);
    if (!m_parkedOut && !m_dockHost) {
        m_panel->show();
        m_panel->raise();
    }
    // The handle stays null until a native window exists, which may be the case when the panel
    // starts parked or docked and is not shown above.
    if (QWindow* window = m_panel->windowHandle())
        window->installEventFilter(this);
}

void VoiceSphere::rest()
{
    m_meter->stop();
    apply(Mode::rest, true);
}

void VoiceSphere::speaking()
{
    // refreshLabel() puts a notice before the mode's own hint, so a held notice is cleared before
    // the mode changes.
    if (m_notices.holdsNotice())
        clearNotice();
    m_meter->resetSignal();
    m_meter->start();
    apply(Mode::speaking, true);
}

void VoiceSphere::processing()
{
    m_meter->stop();
    apply(Mode::processing, true);
}

void VoiceSphere::setLevel(float level)
{
    // Levels that arrive late, after the capture has ended, are dropped here.
    if (m_mode == Mode::speaking)
        m_meter->push(level);
}

void VoiceSphere::keepAbove() { m_panel->keepAbove(); }

void VoiceSphere::apply(Mode mode, bool animate)
{
    const double oldWidth = m_shellWidth;
    const Mode old = m_mode;
    // The first flag starts a fade of the row, the second recognises one already under way. Going
    // from chooser to rest and quickly on to speaking sets the first on the first call and the
    // second on the next, so the buttons finish fading instead of vanishing.
    const bool fadesOut = animate && old == Mode::chooser && mode != Mode::chooser && !reduceMotion();
    const bool fadeKeepsRunning = animate && m_motion.fadingOut() && mode != Mode::chooser;
    // If the pointer is already over the sphere when the mode changes, as after a click, the new
    // hint is held back until the pointer has left.
    if ((mode == Mode::rest || mode == Mode::speaking) && mode != old)
        m_hintWaits = m_shell->hovered();
    m_mode = mode;
    m_hovered.reset();
    if (mode != Mode::rest)
        m_ring->stop();

    // Fading buttons must stay in the layout to be seen, so they are disarmed now and removed when
    // the fade ends.
    if (fadesOut) {
        for (WellButton* button : rowButtons())
            button->disarm();
    } else if (!fadeKeepsRunning) {
        clearStack();
    }

    double width = restSide, height = restSide;
    switch (mode) {
    case Mode::rest:
        m_shell->acceptsSpeakClicks = true;
        m_shell->allowsMove = !m_dockHost;
        break;
    case Mode::speaking:
    case Mode::processing:
        width = pillWidth;
        height = pillHeight;
        m_shell->acceptsSpeakClicks = true;
        m_shell->allowsMove = false;
        break;
    case Mode::chooser:
        rebuildChooser();
        width = chooserWidth();
        height = pillHeight;
        m_shell->acceptsSpeakClicks = false;
        m_shell->allowsMove = false;
        break;
    }
    m_shell->setAccessibleName(mode == Mode::speaking ? QStringLiteral("Stop capture")
                                                      : QStringLiteral("Start capture"));
    m_light->setKind(kindOf(mode));
    refreshLabel();

    // The height compared is the current one, perhaps halfway through a motion, so a body still
    // growing is not taken for one that has arrived.
    const bool sameSize = std::abs(oldWidth - width) <= 0.5 && std::abs(m_shellHeight - height) <= 0.5;
    if (!animate || sameSize) {
        // No motion timer will run on this path to finish a fade, so the row has to go at once.
        if (fadesOut || fadeKeepsRunning)
            clearStack();
        stopMotion();
        m_motion.settle(width, height);
        m_shellWidth = width;
        m_shellHeight = height;
        m_rowShown = mode == Mode::chooser;
        m_rowOpacity = 1;
        applyBody();
        layoutPanel(width, false);
        if (m_rowShown)
            logRowPlaced();
        syncParked(0);
        if (mode == Mode::rest)
            settleHome();
        return;
    }

    if (mode == Mode::chooser) {
        m_rowShown = true;
        m_rowOpacity = 0;
    } else if (!fadesOut && !fadeKeepsRunning) {
        m_rowShown = false;
    }
    // A row that was itself still fading in leaves from the opacity it had reached, say 0.6,
    // without first jumping to 1.
    const double currentOpacity = m_rowShown ? m_rowOpacity : 0;
    // The panel takes the larger width for the whole motion so the body has room: from 140 to 40
    // it stays laid out for 140 until motionTick() finishes.
    layoutPanel(std::max(oldWidth, width), false);
    // A close already running towards a small body is left to finish rather than started afresh.
    const bool leaveClose = m_motionTimer.isActive() && width <= SphereMotion::closingWidth && m_motion.closing();
    if (!leaveClose)
        startMotion(width, height, mode == Mode::chooser);
    if (fadesOut) {
        m_motion.startFadeOut(currentOpacity);
        // The particles return as the row goes: a row at 0.8 leaves them at 0.2.
        m_light->setGrainAlpha(1 - currentOpacity);
    }
    syncParked(0.7);
}

void VoiceSphere::startMotion(double width, double height, bool showStack)
{
    m_motion.start(width, height, showStack ? SphereMotion::Row::fadesIn : SphereMotion::Row::hidden,
                   reduceMotion() ? SphereMotion::Motion::reduced : SphereMotion::Motion::full);
    // A motion already running keeps its clock and only gets a new target. For a fresh one the
    // clock is read now, or the first step would cover all the idle time before it.
    if (!m_motionTimer.isActive()) {
        m_motionLast = m_motionClock.nsecsElapsed();
        m_motion.accumulated = 0;
        m_motionTimer.start();
    }
}

// Ends only the fade-in; a fade-out is ended by clearStack().
void VoiceSphere::stopMotion()
{
    m_motionTimer.stop();
    m_motion.fadeT = -1;
}

void VoiceSphere::motionTick()
{
    const qint64 now = m_motionClock.nsecsElapsed();
    const double dt = static_cast<double>(now - m_motionLast) / 1e9;
    m_motionLast = now;
    m_motion.advance(dt, m_mode == Mode::rest);
    m_shellWidth = m_motion.bodyW;
    m_shellHeight = m_motion.bodyH;

    if (m_motion.fadeT >= 0) {
        m_rowOpacity = m_motion.rowOpacity();
    } else if (m_motion.fadingOut()) {
        m_rowOpacity = m_motion.rowOpacity();
        m_light->setGrainAlpha(1 - m_rowOpacity);
        if (m_motion.fadeOutDone()) {
            clearStack();
            m_rowShown = false;
        }
    }
    applyBody();

    if (m_motion.finished()) {
        // The body can arrive before the fade is over, so any buttons left are removed here. What
        // follows leaves the same state as the unanimated path in apply().
        if (m_motion.fadingOut())
            clearStack();
        stopMotion();
        m_rowOpacity = 1;
        m_rowShown = m_motion.showsRow;
        applyBody();
        layoutPanel(m_motion.bodyW, false);
        if (m_rowShown)
            logRowPlaced();
        if (m_mode == Mode::rest)
            settleHome();
    }
}

// Works within the content's present width, so a tick can reshape the body without laying out the
// panel.
void VoiceSphere::applyBody() { layoutContent(m_content->width()); }

void VoiceSphere::refreshLabel()
{
    if (const auto& notice = m_notices.text()) {
        m_label->setText(*notice);
        m_label->show();
        m_labelCenter = 0;
        layoutContent(m_content->width());
        return;
    }
    QString text;
    const bool pointerOver = (m_hovered || m_shell->hovered()) && !m_hintWaits;
    switch (m_mode) {
    case Mode::rest:
        if (pointerOver)
            text = restHint();
        break;
    case Mode::speaking:
        if (pointerOver)
            text = QStringLiteral("Stop");
        break;
    case Mode::chooser:
        // The row's labels ignore m_hintWaits, and a key without a label gives empty text, which
        // hides the label.
        if (m_hovered)
            text = m_row.choiceLabel(*m_hovered).value_or(QString());
        break;
    case Mode::processing: break;
    }
    m_label->setText(text);
    m_label->setVisible(!text.isEmpty());
    m_labelCenter = 0;
    if (m_hovered) {
        for (WellButton* button : rowButtons()) {
            if (button->hoverKey != *m_hovered)
                continue;
            const double w = m_content->width();
            if (w > 0) {
                const double x = button->mapTo(m_content, QPointF(button->width() / 2.0, 0)).x();
                const double l = m_label->fittingWidth();
                // Centres the label over the button but 20 units inside both edges, as an offset
                // from the middle. With width 300, button at 280 and label 100 wide, 280 is cut to
                // 230 and stored as 80. If the label is too wide for both margins, the right one
                // wins.
                m_labelCenter = std::min(std::max(x, l / 2 + 20), w - 20 - l / 2) - w / 2;
            }
        }
    }
    layoutContent(m_content->width());
}

} // namespace tolva
