/*
 * Converts strokes from screen points and host time into pixel boxes on recording time, then joins
 * strokes that are close in both time and place into one mark. `build` pads, sorts, groups and
 * finally clips, so the boxes stay fractional until the last step. `cropRegion` is the one source
 * for the area an image shows; the code that cuts images and the code that later finds a mark
 * inside them both rely on it.
 */
#include "ink/SessionMarks.h"

#include <algorithm>
#include <cmath>

namespace tolva::SessionMarks {
namespace {

struct Box {
    PixelRect rect;
    double start = 0, end = 0;
    QString color, app, window;
};

// Colour, app and window are those of the group's first stroke; later strokes add only to the box,
// the end and the count.
struct Group {
    PixelRect rect;
    double start = 0, end = 0;
    QString color;
    int64_t count = 1;
    QString app, window;
};

PixelRect united(const PixelRect& a, const PixelRect& b)
{
    const double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const double x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect grown(const PixelRect& r, double by) { return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by}; }

// The comparisons are strict, so boxes that merely touch do not meet.
bool meet(const PixelRect& a, const PixelRect& b)
{
    return !a.isEmpty() && !b.isEmpty() && a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

bool inFrame(const Rect& frame, Point p) { return frame.contains(p); }

} // namespace

double hundredths(double x) { return std::round(x * 100) / 100; }

PixelRect clippedIntegral(const PixelRect& r, double width, double height)
{
    const double x0 = std::max(r.x, 0.0), y0 = std::max(r.y, 0.0);
    const double x1 = std::min(r.x + r.width, width), y1 = std::min(r.y + r.height, height);
    // Written as negated comparisons so that a NaN edge also ends in the empty rectangle.
    if (!(x1 > x0) || !(y1 > y0))
        return {};
    // The origin is floored and the far edge ceiled, so nothing is cut off: 10.4 to 20.2 becomes x
    // 10 with width 11.
    const double fx0 = std::floor(x0), fy0 = std::floor(y0);
    return {fx0, fy0, std::ceil(x1) - fx0, std::ceil(y1) - fy0};
}

// A box of 100 by 40 grows by 120 on each side to 340 by 280, and is then widened about its centre
// to 360 by 360. Clipping comes last, so near the frame's edge the result can be smaller than 360.
PixelRect cropRegion(const std::array<int64_t, 4>& bbox, int64_t width, int64_t height, Clip clip)
{
    PixelRect r{double(bbox[0]), double(bbox[1]), double(bbox[2]), double(bbox[3])};
    const double m = std::max({r.width, r.height, 120.0});
    r = grown(r, m);
    if (r.width < 360) {
        r.x -= (360 - r.width) / 2;
        r.width = 360;
    }
    if (r.height < 360) {
        r.y -= (360 - r.height) / 2;
        r.height = 360;
    }
    return clip == Clip::yes ? clippedIntegral(r, double(width), double(height)) : r;
}

SessionManifest build(const std::vector<StrokeRecord>& records, const Geometry& g, const QString& app, double duration,
                      const QString& startedAt)
{
    const Rect& frame = g.screenFrame;
    const double vw = double(g.videoWidth), vh = double(g.videoHeight);
    std::vector<Box> boxes;
    for (const StrokeRecord& record : records) {
        std::vector<Point> inside;
        for (Point p : record.points)
            if (inFrame(frame, p))
                inside.push_back(p);
        const size_t n = record.points.size(), k = inside.size();
        // A stroke counts when about half its points lie on this screen. The division rounds down,
        // so 2 of 5 points are enough; a single point must itself be inside. The empty frame is
        // ruled out before the divisions below.
        if ((n >= 2 && k < n / 2) || k == 0 || frame.isEmpty())
            continue;
        double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        for (Point p : inside) {
            const double px = (p.x - frame.x) / frame.width * vw;
            // Screen points run upwards and video pixels downwards, hence the distance from the
            // frame's top.
            const double py = (frame.maxY() - p.y) / frame.height * vh;
            minX = std::min(minX, px), maxX = std::max(maxX, px);
            minY = std::min(minY, py), maxY = std::max(maxY, py);
        }
        // Half the pen's width in pixels plus 2, as the points trace the middle of the line: a pen
        // of 4 on a screen 1000 wide with video 2000 wide gives 6.
        const double pad = record.width * vw / frame.width * 0.5 + 2;
        boxes.push_back({{minX - pad, minY - pad, maxX - minX + 2 * pad, maxY - minY + 2 * pad},
                         record.start - g.videoZeroHost,
                         record.end - g.videoZeroHost,
                         record.colorHex,
                         record.app,
                         record.window});
    }
    std::stable_sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.start < b.start; });

    std::vector<Group> groups;
    const double near = 0.02 * vw;
    for (const Box& box : boxes) {
        if (!groups.empty()) {
            Group& last = groups.back();
            // Only the latest group is tried, which is why the boxes must be sorted by start. Both
            // sides grow by 2% of the video's width, so at 1920 strokes less than 76.8 pixels
            // apart can join.
            if (box.start - last.end < 1.2 && meet(grown(last.rect, near), grown(box.rect, near))) {
                last.rect = united(last.rect, box.rect);
                last.end = std::max(last.end, box.end);
                ++last.count;
                continue;
            }
        }
        groups.push_back({box.rect, box.start, box.end, box.color, 1, box.app, box.window});
    }

    SessionManifest manifest;
    manifest.app = app;
    manifest.recording = {QStringLiteral("video.mp4"), duration, g.videoWidth, g.videoHeight, startedAt};
    int number = 0;
    for (const Group& group : groups) {
        // Counted before the empty check, so a dropped group leaves a hole in the ids instead of
        // renumbering the later marks.
        ++number;
        const PixelRect r = clippedIntegral(group.rect, vw, vh);
        if (r.isEmpty())
            continue;
        SessionAnnotation mark;
        mark.id = QStringLiteral("a%1").arg(number, 2, 10, QLatin1Char('0'));
        mark.t = {std::max(hundredths(group.start), 0.0), hundredths(group.end)};
        mark.color = group.color;
        mark.bbox = {int64_t(r.x), int64_t(r.y), int64_t(r.width), int64_t(r.height)};
        // Left empty for SessionFinish, which recognises the text of such marks. The image names
        // below are likewise set before this code has made any file.
        mark.text = QString();
        mark.app = group.app;
        mark.window = group.window;
        const QString dir = QLatin1String(SessionManifest::cropDir);
        mark.crop = dir + QLatin1Char('/') + mark.id + QStringLiteral(".png");
        mark.clean = dir + QLatin1Char('/') + mark.id + QStringLiteral("-clean.png");
        mark.strokes = group.count;
        manifest.annotations.push_back(std::move(mark));
    }
    return manifest;
}

} // namespace tolva::SessionMarks
