/*
 * Turns the strokes and stills of a finished take into annotations and cropped images. `apply`
 * drives it: `read` loads the ink file, `build` works out the marks without touching the disk,
 * `writeCrops` cuts the images, and the manifest is written after that. The stills are deleted
 * last, and only if no write failed, so a failed run still has its sources. `read` and `write`
 * also serve the capture while the take is being drawn.
 */
#include "ink/InkTake.h"

#include "base/Files.h"
#include "base/Log.h"
#include "ink/ImageFile.h"
#include "ink/SessionMarks.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>

namespace tolva::InkTake {
namespace {

// Strokes drawn on one screen frame, in order of start. The pixel size is that of the group's
// first stroke.
struct ScreenGroup {
    std::array<double, 4> frame{};
    std::array<int64_t, 2> pixels{};
    std::vector<InkFile::Stroke> strokes;
};

QString cropName(const QString& id, const char* suffix)
{
    return QLatin1String(SessionManifest::cropDir) + QLatin1Char('/') + id + QLatin1String(suffix);
}

enum class Format { png, jpeg };

/// Cuts `region` (in the pixels of a `size` screen) out of `source` into `target`; true unless a write failed.
bool cut(const Path& dir, const QString& source, const QString& target, SessionMarks::PixelRect region,
         const std::array<int64_t, 2>& size, Format format)
{
    // An existing target is kept, so a second run does not cut it again. This and the other early
    // returns give true, because only a failed write should hold back the deletion of the stills.
    const auto to = Files::fileInside(dir, target);
    if (!to || Files::exists(*to))
        return true;
    const auto from = Files::fileInside(dir, source);
    if (!from)
        return true;
    const QImage image = ImageFile::read(*from);
    if (image.isNull())
        return true;
    // The still may differ in size from the screen's pixels. For a 2880 wide screen and a 1440
    // wide image `sx` is 0.5, so a region at 200 with width 600 is cut at 100 with width 300.
    const double sx = double(image.width()) / double(size[0]), sy = double(image.height()) / double(size[1]);
    const SessionMarks::PixelRect scaled = SessionMarks::clippedIntegral(
        {region.x * sx, region.y * sy, region.width * sx, region.height * sy}, image.width(), image.height());
    if (scaled.isEmpty())
        return true;
    const QImage piece = image.copy(int(scaled.x), int(scaled.y), int(scaled.width), int(scaled.height));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Quality -1 asks Qt for its default; the JPEG uses 85, like the stills.
    if (!piece.save(&buffer, format == Format::png ? "PNG" : "JPEG", format == Format::png ? -1 : 85))
        return true;
    if (auto written = Files::writeAtomically(*to, bytes); !written) {
        Log::write(QStringLiteral("ink: could not write %1: %2").arg(target, written.error().message));
        return false;
    }
    return true;
}

} // namespace

// A missing file and one that does not decode give the same empty answer.
std::optional<InkFile> read(const Path& folder)
{
    auto bytes = Files::read(Paths::join(folder, QLatin1String(filename)));
    if (!bytes)
        return std::nullopt;
    return InkFile::decode(*bytes);
}

void write(const Path& folder, const InkFile& file)
{
    if (!Files::isFolder(folder))
        return;
    const Path path = Paths::join(folder, QLatin1String(filename));
    // A take without strokes has no ink file, so clearing or undoing the last stroke removes it.
    if (file.strokes.empty()) {
        (void)Files::remove(path);
        return;
    }
    if (auto written = Files::writeAtomically(path, file.encode()); !written)
        Log::write(QStringLiteral("ink: could not write %1: %2").arg(QLatin1String(filename), written.error().message));
}

// Finds the stroke whose stills illustrate a mark: the one that ends last among those inside the
// mark's time span. With `zeroHost` 100 and a mark from 5 to 7, strokes at 105 to 106 and 106.2 to
// 107 both fit, and the second is chosen. Each end has a slack of 0.02; on equal ends the earlier
// entry stays.
std::optional<InkFile::Stroke> lastStroke(const SessionAnnotation& mark, const std::vector<InkFile::Stroke>& strokes,
                                          double zeroHost)
{
    const InkFile::Stroke* best = nullptr;
    for (const InkFile::Stroke& s : strokes) {
        if (s.start - zeroHost >= mark.t[0] - 0.02 && s.end - zeroHost <= mark.t[1] + 0.02 &&
            (!best || s.end > best->end))
            best = &s;
    }
    return best ? std::optional(*best) : std::nullopt;
}

std::optional<Built> build(const InkFile& ink, double zeroHost, const QString& app, double duration,
                           const QString& startedAt)
{
    std::vector<InkFile::Stroke> strokes = ink.strokes;
    std::stable_sort(strokes.begin(), strokes.end(), [](const auto& a, const auto& b) { return a.start < b.start; });

    std::vector<ScreenGroup> groups;
    for (const InkFile::Stroke& s : strokes) {
        // The stroke's own screen wins; the file-wide values stand in when it has none.
        std::vector<double> frame = s.display ? std::vector<double>(s.display->begin(), s.display->end()) : ink.display;
        std::vector<int64_t> pixels = s.pixels ? std::vector<int64_t>(s.pixels->begin(), s.pixels->end()) : ink.pixels;
        // Without a full frame and a positive pixel size there is nothing to scale by, so the
        // stroke is skipped.
        if (frame.size() != 4 || pixels.size() != 2 || pixels[0] < 1 || pixels[1] < 1)
            continue;
        const std::array<double, 4> f{frame[0], frame[1], frame[2], frame[3]};
        // Frames are compared exactly, so strokes share a group only when all four numbers are
        // equal.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const ScreenGroup& g) { return g.frame == f; });
        if (group == groups.end()) {
            groups.push_back({f, {pixels[0], pixels[1]}, {}});
            // `push_back` may move the storage, so the iterator is taken anew.
            group = groups.end() - 1;
        }
        group->strokes.push_back(s);
    }

    struct Kept {
        SessionAnnotation mark;
        InkFile::Stroke stroke;
        std::array<int64_t, 2> pixels;
    };
    std::vector<Kept> kept;
    for (const ScreenGroup& group : groups) {
        std::vector<StrokeRecord> records;
        for (const InkFile::Stroke& s : group.strokes)
            records.push_back(s.record());
        const SessionMarks::Geometry geometry{{group.frame[0], group.frame[1], group.frame[2], group.frame[3]},
                                              group.pixels[0],
                                              group.pixels[1],
                                              zeroHost};
        // Marks are built per screen because the geometry describes a single frame.
        for (const SessionAnnotation& mark :
             SessionMarks::build(records, geometry, app, duration, startedAt).annotations) {
            // A mark with no matching stroke has no image to show and is dropped.
            if (auto stroke = lastStroke(mark, group.strokes, zeroHost))
                kept.push_back({mark, *stroke, group.pixels});
        }
    }
    if (kept.empty())
        return std::nullopt;
    // The marks arrive group by group; this puts those of all screens into one order of time
    // before they are numbered.
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.mark.t[0] < b.mark.t[0]; });

    Built built;
    // There is a group, since `kept` is not empty. Its size becomes that of the recording, and
    // marks of another size carry their own below.
    const std::array<int64_t, 2> first = groups.front().pixels;
    int i = 0;
    for (Kept& k : kept) {
        SessionAnnotation& mark = k.mark;
        // Numbered after the sort: the earliest mark is a01. The file names and the keys of
        // `source` and `size` derive from this id, so it has to be set first.
        mark.id = QStringLiteral("a%1").arg(++i, 2, 10, QLatin1Char('0'));
        mark.crop = cropName(mark.id, ".png");
        mark.clean = cropName(mark.id, "-clean.png");
        if (k.stroke.windowRect && (*k.stroke.windowRect)[2] > 0 && (*k.stroke.windowRect)[3] > 0)
            mark.windowShot = cropName(mark.id, "-window.jpg");
        if (k.pixels != first)
            mark.size = k.pixels;
        built.source[mark.id] = k.stroke;
        built.size[mark.id] = k.pixels;
        built.manifest.annotations.push_back(mark);
    }
    built.manifest.app = app;
    built.manifest.recording = {QString(), duration, first[0], first[1], startedAt};
    return built;
}

bool writeCrops(const Path& dir, const Built& built)
{
    (void)Files::makeFolder(Paths::join(dir, QLatin1String(SessionManifest::cropDir)));
    bool allWritten = true;
    for (const SessionAnnotation& mark : built.manifest.annotations) {
        const auto source = built.source.find(mark.id);
        const auto size = built.size.find(mark.id);
        if (source == built.source.end() || size == built.size.end())
            continue;
        const InkFile::Stroke& stroke = source->second;
        // One region serves both cuts, so the crop with ink and the clean one cover the same part
        // of the screen.
        const auto region = SessionMarks::cropRect(mark.bbox, size->second[0], size->second[1]);
        // `&=` evaluates its right side even after a failure, so one failed image does not keep
        // the others from being cut.
        allWritten &= cut(dir, stroke.still, mark.crop, region, size->second, Format::png);
        allWritten &= cut(dir, stroke.clean, mark.clean, region, size->second, Format::png);
        if (mark.windowShot && stroke.windowRect) {
            const auto& w = *stroke.windowRect;
            allWritten &= cut(dir, stroke.still, *mark.windowShot,
                              {double(w[0]), double(w[1]), double(w[2]), double(w[3])}, size->second, Format::jpeg);
        }
    }
    return allWritten;
}

// Returns the number of annotations, 0 when there is no readable ink or no mark; in that case
// nothing is written or deleted.
Result<int> apply(const Path& dir, double zeroHost, const QString& app, double duration, const QString& startedAt)
{
    const auto ink = read(dir);
    if (!ink)
        return 0;
    auto built = build(*ink, zeroHost, app, duration, startedAt);
    if (!built)
        return 0;
    for (SessionAnnotation& mark : built->manifest.annotations) {
        // Only a mark without a window shot looks for a screen image, and only one already in the
        // folder is named. This must come before the manifest is written.
        if (mark.windowShot)
            continue;
        const QString screen = cropName(mark.id, "-screen.jpg");
        if (Files::exists(Paths::join(dir, screen)))
            mark.screen = screen;
    }
    const bool cropsWritten = writeCrops(dir, *built);
    // Returning here leaves the stills in place, so the call can be repeated.
    if (auto written = built->manifest.write(dir); !written)
        return tl::unexpected(written.error());
    // The stills are the only source of the images: they stay while one could not be written.
    if (cropsWritten)
        (void)Files::removeTree(Paths::join(dir, QLatin1String(framesDir)));
    return int(built->manifest.annotations.size());
}

} // namespace tolva::InkTake
