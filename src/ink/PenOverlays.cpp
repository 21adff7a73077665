/*
 * Carries the pen to the overlay window under it and pairs each finished stroke with what the ink
 * capture kept of it. penBegin picks one view, which penMove and penEnd go on using; the commit
 * then reads the stroke back from the shared annotation log and lists it in m_stretch, which undo
 * and clear work from. takeStarting and takeEnded put a recording around this, and the end waits
 * for the ink capture to fall idle before the ink is wiped.
 */
#include "ink/PenOverlays.h"

#include "base/Log.h"
#include "base/SerialQueue.h"
#include "ink/AnnotationLog.h"
#include "ink/DesktopSpace.h"
#include "ink/DrawView.h"
#include "ink/OverlayWindow.h"
#include "ink/WindowUnder.h"
#include "platform/ScreenCapture.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace tolva {

PenOverlays::PenOverlays(ScreenCapture& screen) : m_screen(screen)
{
    InkCapture::shared().setScreenCapture(&screen);
    // The shared ink capture keeps this callback, so it holds a guarded pointer and answers with
    // an empty list once the overlays are gone.
    InkCapture::shared().inkWindowIDs = [self = QPointer(this)] {
        return self ? self->inkWindowIDs() : std::vector<uint32_t>{};
    };
    DrawView::nameUnder = [this](const std::vector<Point>& points) {
        const double primaryHeight = desktopSpace().primaryHeight();
        const auto names = WindowUnder::name(points, m_screen, primaryHeight, InkCapture::shared().skipping());
        return std::pair{names.app, names.window};
    };
}

PenOverlays::~PenOverlays()
{
    // nameUnder holds a bare pointer to this object, so it has to be emptied before the object
    // goes.
    DrawView::nameUnder = {};
    InkCapture::shared().inkWindowIDs = {};
    InkCapture::shared().setScreenCapture(nullptr);
}

void PenOverlays::buildOverlays()
{
    for (auto& overlay : m_overlays)
        overlay->hide();
    m_overlays.clear();
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return;
    const bool compositing = m_screen.compositing();
    const ScreenSpace space = desktopSpace();
    for (QScreen* screen : screens) {
        // QRect::bottom() is y + height - 1, hence the + 1 below: a screen 1080 high at y 0 with a
        // 30 pixel panel on top gives 1079 + 1 - 30 = 1050 rows, starting at 30.
        const QRect full = screen->geometry(), visible = screen->availableGeometry();
        // The window stops at the top of the visible area (below a panel at the top) and covers the bottom one.
        const QRect frame(full.x(), visible.y(), full.width(), full.bottom() + 1 - visible.y());
        const Rect placed = space.frameFromToolkit(
            {double(frame.x()), double(frame.y()), double(frame.width()), double(frame.height())});
        const Point origin{placed.x, placed.y};
        auto overlay = std::make_unique<OverlayWindow>(frame, origin, compositing);
        if (!overlay->shaped())
            overlay->show();
        else
            (void)overlay->winId(); // the window exists, and has its number, before it first shows
        overlay->raise();
        m_overlays.push_back(std::move(overlay));
    }
}

std::vector<uint32_t> PenOverlays::inkWindowIDs() const
{
    std::vector<uint32_t> ids;
    for (const auto& overlay : m_overlays)
        ids.push_back(overlay->windowNumber());
    return ids;
}

void PenOverlays::penBegin(Point p)
{
    if (inkActivity)
        inkActivity();
    // Rounded down, not cast, because screens left of or above the primary have negative
    // coordinates: -0.5 lies in pixel -1, while a cast would give 0.
    const Point desktop = desktopSpace().toToolkit(p);
    const QPoint qt(int(std::floor(desktop.x)), int(std::floor(desktop.y)));
    OverlayWindow* target = nullptr;
    for (const auto& overlay : m_overlays)
        if (overlay->geometry().contains(qt)) {
            target = overlay.get();
            break;
        }
    // A point outside every overlay, such as one in the strip above the visible area, still draws,
    // on the first overlay.
    if (!target && !m_overlays.empty())
        target = m_overlays.front().get();
    m_penView = target ? target->drawView() : nullptr;
    // Remembered from the stroke's start: commitStroke falls back on it when no folder is offered
    // any more by the time the pen lifts.
    m_penTakeDir = takeDir ? takeDir() : std::nullopt;
    if (m_penView) {
        // Moves the view to the back, so the list holds it once and runs from least to most
        // recently used.
        std::erase(m_penViews, m_penView);
        m_penViews.push_back(m_penView);
    }
    if (target && !target->shaped())
        target->raise();
    if (m_penView)
        m_penView->beginStroke(p);
}

void PenOverlays::penMove(Point p)
{
    if (m_penView)
        m_penView->extendStroke(p);
}

void PenOverlays::penEnd()
{
    if (inkActivity)
        inkActivity();
    if (m_penView)
        m_penView->endStroke();
    m_penView = nullptr;
    commitStroke();
}

void PenOverlays::commitStroke()
{
    const auto mark = AnnotationLog::shared().last();
    const uint64_t id = AnnotationLog::shared().lastId();
    // An unchanged id means that no new stroke was logged since the last commit, so the old one is
    // not handed over twice.
    if (!mark || id == m_lastCommitted)
        return;
    m_lastCommitted = id;
    std::optional<Path> folder = takeDir ? takeDir() : std::nullopt;
    if (!folder)
        folder = m_penTakeDir;
    if (auto kept = InkCapture::shared().strokeEnded(*mark, folder))
        m_stretch.push_back({id, *kept});
}

void PenOverlays::penUndo()
{
    if (!AnnotationLog::shared().last())
        return;
    // Read before the view's undo, which may change what the log calls its last stroke.
    const uint64_t undone = AnnotationLog::shared().lastId();
    DrawView* view = nullptr;
    for (auto it = m_penViews.rbegin(); it != m_penViews.rend() && !view; ++it)
        if (*it && (*it)->hasInk())
            view = *it;
    if (!view && !m_penViews.empty())
        view = m_penViews.back();
    if (view)
        view->undo();
    else
        AnnotationLog::shared().undoLast();
    // Strokes the capture did not keep have no entry here. Comparing ids stops the undo of such a
    // stroke from taking back an older, kept one.
    if (!m_stretch.empty() && m_stretch.back().record == undone) {
        InkCapture::shared().takeBack(m_stretch.back().stroke);
        m_stretch.pop_back();
    }
    Log::write(QStringLiteral("pen: undo"));
}

void PenOverlays::penClear()
{
    clearAll();
    if (AnnotationLog::shared().isRecording())
        AnnotationLog::shared().begin();
    // A resumed take keeps what earlier stretches drew: only this stretch's own strokes leave it.
    if (continuesTake && continuesTake()) {
        for (auto it = m_stretch.rbegin(); it != m_stretch.rend(); ++it)
            InkCapture::shared().takeBack(it->stroke);
    } else {
        InkCapture::shared().clearAll();
    }
    m_stretch.clear();
    Log::write(QStringLiteral("pen: clear"));
}

void PenOverlays::fadeSettingChanged()
{
    for (const auto& overlay : m_overlays)
        overlay->drawView()->resetFadeClock();
}

void PenOverlays::clearAll()
{
    for (const auto& overlay : m_overlays)
        overlay->drawView()->clear();
}

void PenOverlays::takeStarting(bool continues)
{
    QPointer self(this);
    runOnMain([self, continues] {
        if (self) {
            self->m_stretch.clear();
            // The stills of the take's strokes need the windows' own contents.
            self->m_screen.holdContents(true);
        }
        AnnotationLog::shared().begin();
        // A resumed take goes on with the ink capture's existing strokes, though the log and
        // m_stretch start afresh.
        if (!continues)
            InkCapture::shared().begin();
    });
}

void PenOverlays::takeEnded()
{
    QPointer self(this);
    runOnMain([self] {
        // This may run after the next capture has begun, whose ink and log must then be left
        // alone.
        if (!self || (self->isCapturing && self->isCapturing()))
            return;
        Log::timed("ink stop", [&] {
            // A stroke still under the pen is finished and committed first, while the log has not
            // been ended.
            if (self->m_penView) {
                self->m_penView->endStroke();
                self->m_penView = nullptr;
                self->commitStroke();
            }
            self->m_penViews.clear();
            if (AnnotationLog::shared().isRecording())
                (void)AnnotationLog::shared().end();
        });
        // The hold on window contents lasts until the stills are done. Capturing is asked about
        // again, since a new take may have started during the wait and needs both the hold and its
        // ink.
        InkCapture::shared().whenIdle([self] {
            if (self && !(self->isCapturing && self->isCapturing())) {
                self->m_screen.holdContents(false);
                Log::timed("ink clear", [&] { self->clearAll(); });
            }
        });
    });
}

} // namespace tolva
