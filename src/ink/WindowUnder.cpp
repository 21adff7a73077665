/*
 * Finds the window a stroke was drawn over by testing its points against a window list ordered
 * front to back. Both the naming and the id search go through frontAt first; name then falls back
 * to anyAt, while windows falls back to the desktop's windows. The cores work on plain data in
 * y-down coordinates, and the system versions flip the points, read the window list and hand both
 * to those same cores.
 */
#include "ink/WindowUnder.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>

namespace tolva::WindowUnder {
namespace {

// Y-down frames hold their top edge and not their bottom one, as a y-up rectangle does the other way round.
bool frameHolds(const Rect& frame, Point p)
{
    return p.x >= frame.x && p.x < frame.maxX() && p.y >= frame.y && p.y < frame.maxY();
}

// Either id in the set is enough to skip a window. A fully transparent one is passed over too, so
// the search goes on to what shows through it.
bool passedOver(const ScreenWindow& w, Point p, const Ids& skipping)
{
    return skipping.contains(w.id) || skipping.contains(w.client) || w.alpha <= 0 || !frameHolds(w.frame, p);
}

// This process counts on whatever layer frontAt lets through, others only below the dock or as a
// pop-up menu. Anything else does not stop the search, which goes on to the window beneath.
bool isFront(const ScreenWindow& w, int32_t me)
{
    return w.pid == me || w.layer < WindowLevel::dock || w.layer == WindowLevel::popUpMenu;
}

// The pointer returned points into `windows`, so it is good only while that list lives unchanged.
const ScreenWindow* frontAt(Point p, const std::vector<ScreenWindow>& windows, const Ids& skipping, int32_t me,
                            std::vector<uint32_t>* desktop = nullptr)
{
    for (const ScreenWindow& w : windows) {
        if (passedOver(w, p, skipping))
            continue;
        // This test must come before isFront, whose layer test has no lower bound and would take
        // desktop windows for ordinary ones.
        if (w.layer < 0) {
            if (desktop)
                desktop->push_back(w.id);
            continue;
        }
        if (isFront(w, me))
            return &w;
    }
    return nullptr;
}

// The looser search: it also takes the docks and panels that frontAt looks through, but still not
// the desktop.
const ScreenWindow* anyAt(Point p, const std::vector<ScreenWindow>& windows, const Ids& skipping)
{
    for (const ScreenWindow& w : windows)
        if (!passedOver(w, p, skipping) && w.layer >= 0)
            return &w;
    return nullptr;
}

const ScreenWindow* most(const std::vector<const ScreenWindow*>& found)
{
    std::map<uint32_t, int> counts;
    for (const ScreenWindow* w : found)
        ++counts[w->id];
    const ScreenWindow* best = nullptr;
    int bestCount = 0;
    // Going through `found` and not the map, with a strict comparison, gives a tie to the window
    // met first: for A, B, B, A both count 2 and A stays. An empty list gives null.
    for (const ScreenWindow* w : found) {
        if (counts[w->id] > bestCount) {
            best = w;
            bestCount = counts[w->id];
        }
    }
    return best;
}

void keepOnce(std::vector<uint32_t>& list, uint32_t id)
{
    if (std::find(list.begin(), list.end(), id) == list.end())
        list.push_back(id);
}

// With a height of 1080, y 100 becomes 980 and y 1080 becomes 0.
std::vector<Point> flipped(const std::vector<Point>& points, double height)
{
    std::vector<Point> out;
    out.reserve(points.size());
    for (Point p : points)
        out.push_back({p.x, height - p.y});
    return out;
}

} // namespace

std::vector<Point> sample(const std::vector<Point>& points)
{
    if (points.size() <= 1)
        return points;
    const size_t c = points.size();
    // 100 points give m = 31 and indexes 0, 3, 6 up to 99; with 32 points or fewer, each index
    // comes up once.
    const size_t m = std::min<size_t>(c - 1, 31);
    std::vector<Point> out;
    for (size_t i = 0; i <= m; ++i)
        out.push_back(points[(c - 1) * i / m]);
    return out;
}

Names name(const std::vector<Point>& points, const std::vector<ScreenWindow>& windows, const Ids& skipping, int32_t me)
{
    if (points.empty())
        return {};
    auto [minX, maxX] = std::minmax_element(points.begin(), points.end(), [](Point a, Point b) { return a.x < b.x; });
    auto [minY, maxY] = std::minmax_element(points.begin(), points.end(), [](Point a, Point b) { return a.y < b.y; });
    // The middle of the bounding box, not the mean of the points: x from 100 to 300 gives 200
    // however the points crowd. For a ring this is the window circled, even if the line itself
    // runs over others.
    const Point centre{(minX->x + maxX->x) / 2, (minY->y + maxY->y) / 2};
    const std::vector<Point> samples = sample(points);
    auto answer = [](const ScreenWindow* w) { return Names{w->app, w->title}; };

    if (const ScreenWindow* w = frontAt(centre, windows, skipping, me))
        return answer(w);
    std::vector<const ScreenWindow*> found;
    for (Point p : samples)
        if (const ScreenWindow* w = frontAt(p, windows, skipping, me))
            found.push_back(w);
    if (const ScreenWindow* w = most(found))
        return answer(w);
    if (const ScreenWindow* w = anyAt(centre, windows, skipping))
        return answer(w);
    found.clear();
    for (Point p : samples)
        if (const ScreenWindow* w = anyAt(p, windows, skipping))
            found.push_back(w);
    if (const ScreenWindow* w = most(found))
        return answer(w);
    return {};
}

Under windows(const std::vector<Point>& points, const std::vector<ScreenWindow>& windows, const Ids& skipping,
              int32_t me)
{
    if (points.empty())
        return {};
    std::vector<uint32_t> hits, desktop;
    for (Point p : sample(points)) {
        std::vector<uint32_t> met;
        if (const ScreenWindow* w = frontAt(p, windows, skipping, me, &met))
            keepOnce(hits, w->id);
        for (uint32_t id : met)
            keepOnce(desktop, id);
    }
    if (!hits.empty())
        return {hits, false};
    // Reached when no sample met a front window; one hit anywhere drops the desktop ids
    // altogether.
    return {desktop, true};
}

namespace {

/// Runs a core on the system's window list, with the points turned into window-server coordinates.
template <class Answer, class Core>
Answer onSystem(const std::vector<Point>& screenPoints, ScreenCapture& screen, double primaryHeight,
                const Ids& skipping, Core core)
{
    // Tested first so that an empty stroke does not cost a read of the window list.
    if (screenPoints.empty())
        return {};
    const auto list = screen.onScreen();
    if (!list)
        return {};
    return core(flipped(screenPoints, primaryHeight), *list, skipping, static_cast<int32_t>(getpid()));
}

} // namespace

Names name(const std::vector<Point>& screenPoints, ScreenCapture& screen, double primaryHeight, const Ids& skipping)
{
    // The process id as fourth argument makes this call pick the core and not this overload again.
    return onSystem<Names>(screenPoints, screen, primaryHeight, skipping,
                           [](const auto&... args) { return name(args...); });
}

Under windows(const std::vector<Point>& screenPoints, ScreenCapture& screen, double primaryHeight, const Ids& skipping)
{
    return onSystem<Under>(screenPoints, screen, primaryHeight, skipping,
                           [](const auto&... args) { return windows(args...); });
}

} // namespace tolva::WindowUnder
