/*
 * Fills in what a capture's marks still lack and saves the manifest. The order matters: images are
 * cut from the video first because recognition reads a mark's clean image, and the transcript's
 * words are bound just before the write. Binding gives two separate results: `owners` hands a word
 * to at most one mark, while `sentenceRange` may hand the same words to several. A missing image
 * or unrecognised text leaves a gap and the run goes on; it fails only when the manifest cannot be
 * read or written.
 */
#include "ink/SessionFinish.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "ink/ImageFile.h"
#include "ink/SessionMarks.h"
#include "platform/TextRecognizer.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <numeric>

namespace tolva::SessionFinish {
namespace {

// Trailing spaces and tabs are ignored, so "done. " still ends a sentence; empty text does not.
bool endsSentence(const QString& text)
{
    QString t = text;
    while (!t.isEmpty() && (t.back() == u' ' || t.back() == u'\t'))
        t.chop(1);
    return t.endsWith(u'.') || t.endsWith(u'?') || t.endsWith(u'!');
}

/// The manifest as another recorder may have written it: the marks that cannot be read are logged, left out
/// of the finishing and written back as they stand.
std::optional<ForeignManifest> readLenient(const Path& dir)
{
    auto read = ForeignManifest::read(dir);
    if (!read)
        return std::nullopt;
    for (const auto& unread : read->unread)
        Log::write(QStringLiteral("session: mark %1 of %2 kept as it stands: its times or its box are incomplete")
                       .arg(unread.first + 1)
                       .arg(Paths::lastComponent(dir)));
    return read;
}

// An image that already exists is kept, so a second run only fills gaps. A frame that cannot be
// read or encoded leaves that one image out without a report, and the loop goes on.
void writeCrops(const Path& dir, const SessionManifest& manifest, VideoFrames& video)
{
    const auto& r = manifest.recording;
    if (manifest.annotations.empty() || r.width <= 0 || r.height <= 0)
        return;
    const auto file = Files::fileInside(dir, r.video);
    if (!file || !Files::isFile(*file))
        return;
    (void)Files::makeFolder(Paths::join(dir, QLatin1String(SessionManifest::cropDir)));
    for (const SessionAnnotation& mark : manifest.annotations) {
        // Left unclipped because the region is still in recording pixels; it is clipped below,
        // against the size of the decoded frame.
        const SessionMarks::PixelRect region =
            SessionMarks::cropRegion(mark.bbox, r.width, r.height, SessionMarks::Clip::no);
        // The clean image comes from just before the mark and the other from just after it: a mark
        // from 4 to 6 s uses the frames at 3.85 and 6.2 s. The bounds keep the first from going
        // below 0 and the second from running past the end of the video.
        const std::pair<QString, double> jobs[] = {
            {mark.clean, std::max(mark.t[0] - 0.15, 0.0)},
            {mark.crop, std::min(mark.t[1] + 0.2, std::max(r.duration - 0.05, 0.0))}};
        for (const auto& [name, time] : jobs) {
            const auto target = Files::fileInside(dir, name);
            if (!target || Files::exists(*target))
                continue;
            auto frame = video.frame(*file, std::max(time, 0.0), 0.1);
            if (!frame)
                continue;
            // The frame may differ in size from what the manifest states: with 1920 recorded and a
            // frame 960 wide, sx is 0.5, and a region at x 400 is cut at 200.
            const double sx = double(frame->width()) / double(r.width), sy = double(frame->height()) / double(r.height);
            const auto cut = SessionMarks::clippedIntegral(
                {region.x * sx, region.y * sy, region.width * sx, region.height * sy}, frame->width(), frame->height());
            if (cut.isEmpty())
                continue;
            // Encoded in memory first, so a failed save leaves no file at the target, which the
            // next run would otherwise take for a finished image.
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            if (frame->copy(int(cut.x), int(cut.y), int(cut.width), int(cut.height)).save(&buffer, "PNG"))
                (void)Files::writeAtomically(*target, bytes);
        }
    }
}

// Recognises the mark's box plus a margin of 10 pixels rather than the whole clean image. `width`
// and `height` must be those of the frame the box was measured in, or the crop rebuilt here would
// not line up with the image. Every failure gives an empty string.
QString ocrText(const Path& dir, const SessionAnnotation& mark, int64_t width, int64_t height, TextRecognizer& text)
{
    const auto file = Files::fileInside(dir, mark.clean);
    const QImage image = file ? ImageFile::read(*file) : QImage();
    if (image.isNull())
        return {};
    const auto c = SessionMarks::cropRect(mark.bbox, width, height);
    if (c.isEmpty())
        return {};
    // Image pixels per frame pixel: a crop 400 wide stored as an image of 800 gives 2. The box is
    // then moved to the crop's origin and scaled, so its margin of 10 becomes 20.
    const double s = double(image.width()) / c.width;
    const auto roi =
        SessionMarks::clippedIntegral({(double(mark.bbox[0]) - 10 - c.x) * s, (double(mark.bbox[1]) - 10 - c.y) * s,
                                       (double(mark.bbox[2]) + 20) * s, (double(mark.bbox[3]) + 20) * s},
                                      image.width(), image.height());
    if (roi.isEmpty())
        return {};
    auto lines = text.recognize(image.copy(int(roi.x), int(roi.y), int(roi.width), int(roi.height)));
    if (!lines)
        return {};
    std::vector<std::pair<QRectF, QString>> items;
    for (const RecognizedLine& line : *lines)
        items.emplace_back(line.box, line.text);
    return readingOrder(std::move(items));
}

} // namespace

QString readingOrder(std::vector<std::pair<QRectF, QString>> items)
{
    // Centres are compared exactly, so the left edge decides only between equal ones; full ties
    // keep the recogniser's order.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        const double ay = a.first.center().y(), by = b.first.center().y();
        return ay != by ? ay < by : a.first.left() < b.first.left();
    });
    QStringList texts;
    for (const auto& item : items)
        texts.append(item.second);
    return texts.join(u'\n');
}

// With marks at 10–11 s and 14–15 s, a word at 13.7 goes to the second, whose start is within
// `lead`; one at 13.5 goes to the first, just inside its `lag`; one at 13.55 goes to neither.
std::vector<std::optional<size_t>> owners(const std::vector<Transcript::Word>& words,
                                          const std::vector<std::pair<double, double>>& marks)
{
    std::vector<std::optional<size_t>> out(words.size());
    if (marks.empty())
        return out;
    std::vector<size_t> order(marks.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return marks[a].first < marks[b].first; });
    for (size_t i = 0; i < words.size(); ++i) {
        const double w = words[i].start;
        bool found = false;
        // The latest mark that has begun decides alone. The search stops there even when its `lag`
        // has passed, so an earlier mark that lasts longer does not get the word.
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            if (marks[*it].first <= w + lead) {
                if (w <= marks[*it].second + lag)
                    out[i] = *it;
                found = true;
                break;
            }
        }
        if (!found && w >= marks[order.front()].first - before)
            out[i] = order.front();
    }
    return out;
}

// Takes the words that start between `lo` and `hi`, then widens the range on both sides to a
// sentence end, a pause of 1.5 s or 8 s beyond the limits. Both indices are inclusive; no word
// inside the limits gives nothing, even if a sentence runs across them.
std::optional<std::pair<size_t, size_t>> sentenceRange(const std::vector<Transcript::Word>& words, double lo, double hi)
{
    std::optional<size_t> first, last;
    for (size_t i = 0; i < words.size(); ++i)
        if (words[i].start >= lo && words[i].start <= hi) {
            if (!first)
                first = i;
            last = i;
        }
    if (!first)
        return std::nullopt;
    size_t lower = *first, upper = *last;
    while (lower > 0) {
        const auto& p = words[lower - 1];
        if (p.end < lo - 8 || endsSentence(p.text) || words[lower].start - p.end >= 1.5)
            break;
        --lower;
    }
    while (upper + 1 < words.size()) {
        const auto& n = words[upper + 1];
        if (n.start > hi + 8 || endsSentence(words[upper].text) || n.start - words[upper].end >= 1.5)
            break;
        ++upper;
    }
    return std::pair{lower, upper};
}

// Replaces `said` and `sentence` of each mark. Spans and ranges are taken before the end times
// change below, so one mark's longer end cannot alter what another receives.
void bind(std::vector<SessionAnnotation>& marks, const std::vector<Transcript::Word>& words)
{
    std::vector<std::pair<double, double>> spans;
    for (const auto& m : marks)
        spans.emplace_back(m.t[0], m.t[1]);
    const auto owner = owners(words, spans);
    std::vector<std::optional<std::pair<size_t, size_t>>> ranges;
    for (const auto& m : marks)
        ranges.push_back(sentenceRange(words, m.t[0] - before, m.t[1] + lag));

    std::vector<size_t> order(marks.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return marks[a].t[0] < marks[b].t[0]; });
    std::vector<std::optional<std::pair<size_t, size_t>>> shared(marks.size());
    std::vector<size_t> chain;
    std::optional<std::pair<size_t, size_t>> chainRange;
    auto close = [&] {
        if (chainRange)
            for (size_t m : chain)
                shared[m] = chainRange;
        chain.clear();
    };
    for (size_t m : order) {
        const auto& r = ranges[m];
        // Marks whose ranges overlap share the union: 3..9 and 7..14 both become 3..14, while
        // 15..18 starts a new chain. A mark without a range also ends the chain.
        if (!r || !chainRange || r->first > chainRange->second) {
            close();
            chain = {m};
            chainRange = r;
        } else {
            chain.push_back(m);
            chainRange = std::pair{std::min(chainRange->first, r->first), std::max(chainRange->second, r->second)};
        }
    }
    close();

    for (size_t i = 0; i < marks.size(); ++i) {
        QStringList said;
        std::optional<double> lastEnd;
        for (size_t w = 0; w < words.size(); ++w)
            if (owner[w] == i) {
                said.append(words[w].text);
                lastEnd = words[w].end;
            }
        marks[i].said = said.join(u' ');
        QStringList sentence;
        if (shared[i])
            for (size_t w = shared[i]->first; w <= shared[i]->second; ++w)
                sentence.append(words[w].text);
        marks[i].sentence = sentence.join(u' ');
        // The mark lasts at least until its last owned word is over; it is not shortened.
        if (lastEnd)
            marks[i].t[1] = SessionMarks::hundredths(std::max(marks[i].t[1], *lastEnd));
    }
}

bool finish(const Path& dir, TextRecognizer& text, VideoFrames* video)
{
    const QString name = Paths::lastComponent(dir);
    auto read = readLenient(dir);
    if (!read) {
        Log::write(QStringLiteral("session: no readable session.json in ") + name);
        return false;
    }
    SessionManifest* manifest = &read->manifest;
    if (video)
        writeCrops(dir, *manifest, *video);
    for (SessionAnnotation& mark : manifest->annotations) {
        // Text that is already there is kept; absent and empty text are both recognised again.
        if (mark.text && !mark.text->isEmpty())
            continue;
        const bool sized = mark.size.has_value();
        mark.text = ocrText(dir, mark, sized ? (*mark.size)[0] : manifest->recording.width,
                            sized ? (*mark.size)[1] : manifest->recording.height, text);
    }
    // Without a transcript the marks keep their words as they are, and the new images and text are
    // still saved.
    if (auto transcript = Transcript::read(dir))
        SessionFinish::bind(manifest->annotations, transcript->words); // qualified: std::bind would match too
    if (auto written = read->write(dir); !written) {
        Log::write(QStringLiteral("session: could not write %1 for %2: %3")
                       .arg(QLatin1String(SessionManifest::filename), name, written.error().message));
        return false;
    }
    return true;
}

} // namespace tolva::SessionFinish
