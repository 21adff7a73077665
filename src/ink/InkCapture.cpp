/*
 * Photographs the windows under each finished stroke and keeps the take's ink file in step with
 * the strokes that remain. `strokeEnded` runs on the main thread, gives the stroke a serial and
 * sends `takeStills` to the background; its result comes back to `finish` on the main thread,
 * which lists the stroke or deletes its images. Take state is touched on the main thread alone, so
 * it has no lock. A running job is not cancelled: taking a stroke back or clearing the take leaves
 * a note that `finish` reads later.
 */
#include "ink/InkCapture.h"

#include "base/Files.h"
#include "base/Log.h"
#include "base/SerialQueue.h"
#include "ink/DesktopSpace.h"
#include "ink/InkTake.h"
#include "ink/SessionMarks.h"
#include "ink/WindowUnder.h"
#include "platform/ScreenCapture.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tolva {

// The state of one take, shared by the map, `m_current` and the jobs still running for it.
struct InkCapture::Take {
    Path dir;
    InkFile file;
    // The last serial given out. It is never lowered, so a stroke taken back does not free its
    // file names for a later one.
    int serial = 0;
    // Serials whose result is still wanted, oldest first; `undoLast` relies on that order. A
    // stroke taken back leaves this list at once.
    std::vector<int> inFlight;
    // Serials taken back while their job was running; `finish` looks here before it lists a
    // stroke.
    std::set<int> undone;
    // Raised by `clearAll`. A job carries the value from its start, and a different value at its
    // end means its stroke was cleared.
    int epoch = 0;
    // Jobs not yet finished, including those whose stroke was taken back, so it can be larger than
    // `inFlight`.
    int pending = 0;
    std::vector<std::function<void()>> waiters;
    std::optional<Recent> recent;
};

namespace {

// The longest pause, in the unit of the stroke times, after which a stroke still inherits windows:
// a pause of 1.0 does, one of 1.5 does not.
constexpr double reuseWindow = 1.2;

// Pads the serial to three digits: 7 with ".jpg" gives "s007.jpg" inside the frames folder, and
// 1000 simply grows to four. `InkFile::highestSerial` parses this form, so the two must change
// together.
QString stillName(int serial, const char* suffix)
{
    return QStringLiteral("%1/s%2%3")
        .arg(QLatin1String(InkTake::framesDir))
        .arg(serial, 3, 10, QLatin1Char('0'))
        .arg(QLatin1String(suffix));
}

// The map key of a take. Different spellings such as "/a/x/../b" and "/a/b" must meet in one
// entry; symbolic links are not resolved.
QString standardized(const Path& dir) { return QDir::cleanPath(QDir(dir).absolutePath()); }

/// The box of the windows a still shows, in the still's pixels; nothing when it is empty.
std::optional<std::array<int64_t, 4>> shownBox(const std::vector<Rect>& shown, const Rect& area,
                                               const std::array<int64_t, 2>& pixels)
{
    // Infinite bounds let the first window set all four sides. With no window they would stay
    // infinite, which is why `takeStills` returns early on an empty list.
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const Rect& f : shown) {
        x0 = std::min(x0, f.x), y0 = std::min(y0, f.y);
        x1 = std::max(x1, f.maxX()), y1 = std::max(y1, f.maxY());
    }
    // From points to still pixels: an area 1440 wide shown in 2880 pixels gives 2, so a window 100
    // points from the area's left edge and 300 wide becomes 200 and 600.
    const double sx = double(pixels[0]) / area.width, sy = double(pixels[1]) / area.height;
    const auto r = SessionMarks::clippedIntegral(
        {(x0 - area.x) * sx, (y0 - area.y) * sy, (x1 - x0) * sx, (y1 - y0) * sy}, double(pixels[0]), double(pixels[1]));
    if (r.isEmpty())
        return std::nullopt;
    return std::array<int64_t, 4>{int64_t(r.x), int64_t(r.y), int64_t(r.width), int64_t(r.height)};
}

Result<void> writeJpeg(const Path& path, const QImage& image)
{
    // Encoded in memory first, so an encoding failure leaves the file at `path` untouched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", 85))
        return failure({QStringLiteral("ink"), 1, QStringLiteral("the still could not be encoded")});
    return Files::writeAtomically(path, bytes);
}

} // namespace

InkCapture& InkCapture::shared()
{
    static InkCapture capture;
    return capture;
}

std::vector<InkScreen> InkCapture::screenList() const
{
    if (screens)
        return screens();
    std::vector<InkScreen> out;
    const QList<QScreen*> all = QGuiApplication::screens();
    if (all.isEmpty())
        return out;
    // The primary screen first, as the toolkit lists it; the others after it in their order.
    const ScreenSpace space = desktopSpace();
    // Numbers start at 1 because `screenOf` takes display 0 to mean no usable screen.
    uint32_t number = 0;
    for (QScreen* s : all) {
        const QRect g = s->geometry();
        out.push_back({space.frameFromToolkit({double(g.x()), double(g.y()), double(g.width()), double(g.height())}),
                       ++number, s->devicePixelRatio()});
    }
    return out;
}

// The windows that must not count as lying under a stroke: the app's own ones, as the callbacks
// name them. Without a sphere callback the set holds 0 in its place.
std::set<uint32_t> InkCapture::skipping() const
{
    std::set<uint32_t> ids{sphereWindowID ? sphereWindowID() : 0u};
    if (inkWindowIDs)
        for (uint32_t id : inkWindowIDs())
            ids.insert(id);
    return ids;
}

void InkCapture::begin()
{
    m_current.reset();
    // Takes with a job running must stay in the map: `pendingStills` sums over it, and
    // `waitUntilIdle` and `takeBack` look there.
    std::erase_if(m_takes, [](const auto& entry) { return entry.second->pending == 0; });
}

InkCapture::Take& InkCapture::takeFor(const Path& dir)
{
    const QString key = standardized(dir);
    // The ink file is read just once, when the entry is new; from then on the copy in memory leads
    // and the disk follows.
    auto& slot = m_takes[key];
    if (!slot) {
        slot = std::make_shared<Take>();
        slot->dir = dir;
        if (auto file = InkTake::read(dir))
            slot->file = std::move(*file);
        // Continues after the stills already listed: with "s004.jpg" as the highest, the next
        // stroke gets 5 and overwrites nothing listed.
        slot->serial = slot->file.highestSerial();
    }
    m_current = slot;
    return *slot;
}

// The stroke belongs to the screen that holds its first point, or to the first screen when none
// does. `record.points` must not be empty; `strokeEnded` checks that.
std::optional<InkScreen> InkCapture::screenOf(const StrokeRecord& record, const std::vector<InkScreen>& all) const
{
    if (all.empty())
        return std::nullopt;
    auto found = std::find_if(all.begin(), all.end(),
                              [&](const InkScreen& s) { return s.frame.contains(record.points.front()); });
    const InkScreen screen = found != all.end() ? *found : all.front();
    if (screen.display == 0)
        return std::nullopt;
    return screen;
}

InkCapture::Under InkCapture::windowsUnder(Take& take, const StrokeRecord& record, const InkScreen& screen,
                                           double primaryHeight) const
{
    WindowUnder::Under found = Log::timed("windows under the stroke", [&] {
        return WindowUnder::windows(record.points, *m_screen, primaryHeight, skipping());
    });
    Under under{found.ids, found.desktop};
    // A quick follow-up on the same screen is treated as part of the same drawing. Over the
    // desktop alone it takes the earlier windows; otherwise they are added without duplicates, so
    // 7 found after 7 and 9 gives 7 and 9.
    if (take.recent && take.recent->display == screen.display && record.start - take.recent->end < reuseWindow) {
        if (found.desktop)
            under.ids = take.recent->ids;
        else
            for (uint32_t id : take.recent->ids)
                if (std::find(under.ids.begin(), under.ids.end(), id) == under.ids.end())
                    under.ids.push_back(id);
        under.desktop = false;
    }
    // The merged list is stored, so a chain of quick strokes keeps gathering windows. A stroke
    // that ends up on the desktop, or on nothing, breaks the chain.
    if (under.desktop || under.ids.empty())
        take.recent.reset();
    else
        take.recent = Recent{under.ids, record.end, screen.display};
    return under;
}

std::optional<InkStrokeId> InkCapture::strokeEnded(const StrokeRecord& record, const std::optional<Path>& takeDir)
{
    if (!takeDir || record.points.empty())
        return std::nullopt;
    if (!m_screen || !m_screen->permitted()) {
        // The log line and the notice appear once in the life of this object, not for every
        // stroke.
        if (!m_warned) {
            m_warned = true;
            Log::write(QStringLiteral("ink: window capture is off: strokes are not saved with the screen"));
            if (showNotice)
                showNotice(QStringLiteral("Window capture is off. Ink is not saved."), true);
        }
        return std::nullopt;
    }
    const std::vector<InkScreen> all = screenList();
    const std::optional<InkScreen> found = screenOf(record, all);
    if (!found)
        return std::nullopt;
    const InkScreen screen = *found;
    const std::array<double, 4> display{screen.frame.x, screen.frame.y, screen.frame.width, screen.frame.height};

    Take& take = takeFor(*takeDir);
    // The take-wide display and pixel size come from its first stroke; each stroke also carries
    // its own, for takes that span screens.
    if (take.file.display.empty())
        take.file.display.assign(display.begin(), display.end());
    const int serial = ++take.serial;
    const int epoch = take.epoch;

    // Turns y up into y down. With a primary height of 1080, a screen above it with y 1080 and
    // height 900 has its top at 1080 - 1980 = -900.
    const double primaryHeight = all.front().frame.height;
    StillShot shot;
    shot.dir = *takeDir;
    // The window system's stills are y down from the primary screen's top.
    shot.area = Rect{screen.frame.x, primaryHeight - screen.frame.maxY(), screen.frame.width, screen.frame.height};
    // Fractions are cut off: 1707 points at scale 1.5 are 2560.5 and become 2560.
    shot.pixels = {int64_t(screen.frame.width * screen.scale), int64_t(screen.frame.height * screen.scale)};
    // Must run here and not in the job, because it reads and updates `take.recent`.
    shot.under = windowsUnder(take, record, screen, primaryHeight);
    shot.ink = inkWindowIDs ? inkWindowIDs() : std::vector<uint32_t>{};
    shot.still = stillName(serial, ".jpg");
    shot.clean = stillName(serial, "-clean.jpg");

    if (take.file.pixels.empty())
        take.file.pixels.assign(shot.pixels.begin(), shot.pixels.end());
    ++take.pending;
    take.inFlight.push_back(serial);

    // `takeFor` has just made this take current, so `owner` is the same object as `take`. The job
    // holds `capture` and `this` as plain pointers; both must outlive it.
    std::shared_ptr<Take> owner = m_current;
    ScreenCapture* capture = m_screen;
    runInBackground([this, owner, capture, shot, serial, epoch, record, screen] {
        const StillResult result = takeStills(*capture, shot);
        runOnMain([this, owner, serial, epoch, record, screen, pixels = shot.pixels, result] {
            finish(owner, serial, epoch, record, screen, pixels, result);
        });
    });
    return InkStrokeId{standardized(*takeDir), serial};
}

// Works on the copied `shot` and never sees the `Take`. `ok` is set only after both files are
// written; every earlier return leaves the stroke unlisted.
InkCapture::StillResult InkCapture::takeStills(ScreenCapture& capture, const StillShot& shot)
{
    StillResult result;
    if (shot.under.ids.empty()) {
        Log::write(QStringLiteral("ink: no window under the stroke; no still"));
        return result;
    }
    auto stills = capture.stills(shot.area, int(shot.pixels[0]), int(shot.pixels[1]), shot.under.ids, shot.ink);
    if (!stills) {
        Log::write(QStringLiteral("ink: still failed: ") + stills.error().message);
        return result;
    }
    if (stills->shown.empty()) {
        Log::write(QStringLiteral("ink: no window under the stroke; no still"));
        return result;
    }
    if (!Files::isFolder(shot.dir))
        return result;
    const Path frames = Paths::join(shot.dir, QLatin1String(InkTake::framesDir));
    // Makes one level only, open to the owner alone. EEXIST is the normal case from the second
    // stroke on.
    if (::mkdir(frames.toLocal8Bit().constData(), 0700) != 0 && errno != EEXIST) {
        Log::write(QStringLiteral("ink: still failed: ") + QString::fromLocal8Bit(std::strerror(errno)));
        return result;
    }
    for (auto [name, image] : {std::pair{shot.still, &stills->withInk}, std::pair{shot.clean, &stills->clean}}) {
        if (auto written = writeJpeg(Paths::join(shot.dir, name), *image); !written) {
            Log::write(QStringLiteral("ink: still failed: ") + written.error().message);
            return result;
        }
    }
    result.ok = true;
    // A desktop stroke gets no window box, and `InkTake::build` then makes no window shot for it.
    if (!shot.under.desktop)
        result.windowRect = shownBox(stills->shown, shot.area, shot.pixels);
    return result;
}

void InkCapture::removeStills(const Take& take, int serial)
{
    (void)Files::remove(Paths::join(take.dir, stillName(serial, ".jpg")));
    (void)Files::remove(Paths::join(take.dir, stillName(serial, "-clean.jpg")));
}

void InkCapture::finish(const std::shared_ptr<Take>& take, int serial, int epoch, const StrokeRecord& record,
                        const InkScreen& screen, const std::array<int64_t, 2>& pixels, const StillResult& result)
{
    // Counted down whatever the outcome; otherwise the waiters would never run.
    --take->pending;
    std::erase(take->inFlight, serial);
    Log::timed("ink still listed", [&] {
        // After a clear the second test is skipped and the serial may stay in `undone`. It matches
        // no later stroke, as serials do not repeat within a `Take`.
        if (take->epoch != epoch || take->undone.erase(serial) > 0) {
            removeStills(*take, serial);
            return;
        }
        if (!result.ok)
            return;
        InkFile::Stroke stroke = InkFile::Stroke::of(record);
        stroke.still = stillName(serial, ".jpg");
        stroke.clean = stillName(serial, "-clean.jpg");
        stroke.display = std::array<double, 4>{screen.frame.x, screen.frame.y, screen.frame.width, screen.frame.height};
        stroke.pixels = pixels;
        stroke.windowRect = result.windowRect;
        take->file.strokes.push_back(std::move(stroke));
        // Jobs can finish in another order than the strokes were drawn.
        take->file.sortStrokes();
        InkTake::write(take->dir, take->file);
    });
    // The waiters run after the ink file is written. The list is emptied first, so a waiter may
    // register a new one without disturbing the loop.
    if (take->pending == 0)
        for (auto& waiter : std::exchange(take->waiters, {}))
            waiter();
    if (pendingStills() == 0)
        for (auto& waiter : std::exchange(m_idleWaiters, {}))
            waiter();
}

void InkCapture::takeBack(const InkStrokeId& id)
{
    const auto found = m_takes.find(id.take);
    if (found == m_takes.end())
        return;
    Take& take = *found->second;
    // The next stroke must not inherit windows from one that was taken back.
    take.recent.reset();
    // The images may not exist yet, so the serial is only noted and `finish` deletes them.
    // `pending` stays as it is until then.
    if (std::find(take.inFlight.begin(), take.inFlight.end(), id.serial) != take.inFlight.end()) {
        take.undone.insert(id.serial);
        std::erase(take.inFlight, id.serial);
        return;
    }
    // A listed stroke holds no serial of its own; the still's name identifies it.
    const QString still = stillName(id.serial, ".jpg");
    const auto listed = std::find_if(take.file.strokes.begin(), take.file.strokes.end(),
                                     [&](const InkFile::Stroke& s) { return s.still == still; });
    if (listed == take.file.strokes.end())
        return; // its still failed: nothing of it was kept
    take.file.strokes.erase(listed);
    removeStills(take, id.serial);
    InkTake::write(take.dir, take.file);
}

void InkCapture::undoLast()
{
    if (!m_current)
        return;
    Take& take = *m_current;
    take.recent.reset();
    // Strokes in flight go before listed ones, the newest serial first.
    if (!take.inFlight.empty()) {
        take.undone.insert(take.inFlight.back());
        take.inFlight.pop_back();
        return;
    }
    if (take.file.strokes.empty())
        return;
    const InkFile::Stroke last = take.file.strokes.back();
    take.file.strokes.pop_back();
    // These names may have been read from the ink file, so they are resolved through `fileInside`,
    // unlike the ones `removeStills` builds itself.
    for (const QString& name : {last.still, last.clean})
        if (auto path = Files::fileInside(take.dir, name))
            (void)Files::remove(*path);
    InkTake::write(take.dir, take.file);
}

void InkCapture::clearAll()
{
    if (!m_current)
        return;
    Take& take = *m_current;
    // A job begun at epoch 0 finds 1 when it ends and is discarded, while a stroke drawn after the
    // clear carries 1 and is listed.
    ++take.epoch;
    take.inFlight.clear();
    take.recent.reset();
    for (const InkFile::Stroke& s : take.file.strokes)
        for (const QString& name : {s.still, s.clean})
            if (auto path = Files::fileInside(take.dir, name))
                (void)Files::remove(*path);
    take.file.strokes.clear();
    InkTake::write(take.dir, take.file);
}

bool InkCapture::hasMarks(const Path& dir)
{
    // Memory is asked first, since strokes in flight are not in the file yet. A take known only
    // from disk is read without being added to the map.
    if (const auto found = m_takes.find(standardized(dir)); found != m_takes.end())
        return !found->second->file.strokes.empty() || !found->second->inFlight.empty();
    const auto file = InkTake::read(dir);
    return file && !file->strokes.empty();
}

int InkCapture::pendingStills() const
{
    int sum = 0;
    for (const auto& [key, take] : m_takes)
        sum += take->pending;
    return sum;
}

void InkCapture::whenIdle(std::function<void()> body)
{
    // When idle, `body` runs inside this call; otherwise `finish` runs it later on the main
    // thread.
    if (pendingStills() == 0)
        return body();
    m_idleWaiters.push_back(std::move(body));
}

Task<bool> InkCapture::waitUntilIdle(const std::optional<Path>& dir)
{
    Promise<bool> promise;
    // Moves to the main thread, where the take state lives. The task yields true even if stills
    // failed: it tells that the waiting is over, not that images exist.
    runOnMain([this, promise, dir] {
        auto resume = [promise] { promise.resolve(true); };
        if (!dir)
            return whenIdle(resume);
        const auto found = m_takes.find(standardized(*dir));
        if (found != m_takes.end() && found->second->pending > 0)
            found->second->waiters.push_back(resume);
        else
            resume();
    });
    return promise.task();
}

} // namespace tolva
