/*
 * Converts a take's strokes to and from JSON, and to and from the records used for drawing marks.
 * Decoding is all or nothing: one value of the wrong type anywhere makes `decode` return nothing,
 * so callers never get half a file. `encode` writes the keys `decode` reads, and the two must
 * change together. Ordering and the search for the highest serial serve the capture, which adds
 * strokes to a file it has read before.
 */
#include "ink/InkFile.h"

#include "base/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace tolva {
namespace {

// Exactly `N` numbers or nothing: for `N` = 2, both [1] and [1, 2, 3] are refused, as is [1, "2"].
template <size_t N> std::optional<std::array<double, N>> doubles(const QJsonValue& v)
{
    if (!v.isArray() || v.toArray().size() != qsizetype(N))
        return std::nullopt;
    std::array<double, N> out{};
    for (size_t i = 0; i < N; ++i) {
        const QJsonValue e = v.toArray().at(qsizetype(i));
        if (!e.isDouble())
            return std::nullopt;
        out[i] = e.toDouble();
    }
    return out;
}

// Same rule as `doubles`, but an element that `Json::integer` does not accept fails the whole
// array.
template <size_t N> std::optional<std::array<int64_t, N>> integers(const QJsonValue& v)
{
    if (!v.isArray() || v.toArray().size() != qsizetype(N))
        return std::nullopt;
    std::array<int64_t, N> out{};
    for (size_t i = 0; i < N; ++i) {
        const auto e = Json::integer<int64_t>(v.toArray().at(qsizetype(i)));
        if (!e)
            return std::nullopt;
        out[i] = *e;
    }
    return out;
}

/// An optional key: absent or null gives an empty value, a wrong type fails the file.
template <class T, class Read> bool optionalKey(const QJsonObject& o, const char* key, std::optional<T>& out, Read read)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return true;
    // Absent and null were handled above, so an empty `out` here can only mean a value that `read`
    // refused.
    out = read(v);
    return out.has_value();
}

// Reads one stroke; the first key that is missing or of the wrong type ends it with no value.
std::optional<InkFile::Stroke> decodeStroke(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    InkFile::Stroke s;
    const QJsonValue points = o.value(QLatin1String("points"));
    if (!points.isArray())
        return std::nullopt;
    // Each point must be a pair. An empty list is accepted, so a decoded stroke can have no points
    // at all.
    for (const QJsonValue& p : points.toArray()) {
        auto pair = doubles<2>(p);
        if (!pair)
            return std::nullopt;
        s.points.push_back(*pair);
    }
    const auto width = Json::number(o, QLatin1String("width"));
    const auto start = Json::number(o, QLatin1String("start"));
    const auto end = Json::number(o, QLatin1String("end"));
    const auto color = Json::string(o, QLatin1String("color"));
    const auto app = Json::string(o, QLatin1String("app"));
    const auto window = Json::string(o, QLatin1String("window"));
    const auto still = Json::string(o, QLatin1String("still"));
    const auto clean = Json::string(o, QLatin1String("clean"));
    // These eight keys are required. Empty strings pass, because only presence and type are
    // tested.
    if (!width || !start || !end || !color || !app || !window || !still || !clean)
        return std::nullopt;
    s.width = *width, s.start = *start, s.end = *end;
    s.color = *color, s.app = *app, s.window = *window, s.still = *still, s.clean = *clean;
    // Files without these keys still load; `InkTake::build` then falls back to the file-wide
    // display and pixels.
    if (!optionalKey(o, "display", s.display, doubles<4>) || !optionalKey(o, "pixels", s.pixels, integers<2>) ||
        !optionalKey(o, "windowRect", s.windowRect, integers<4>))
        return std::nullopt;
    return s;
}

// Every number is stored as a double, which holds whole numbers exactly up to 2^53, far above any
// pixel count.
template <class Array> QJsonArray array(const Array& values)
{
    QJsonArray out;
    for (auto v : values)
        out.append(double(v));
    return out;
}

} // namespace

// Copies what the record knows. `still` and `clean` stay empty until `InkCapture::finish` fills
// them in, and it does so before the stroke is listed.
InkFile::Stroke InkFile::Stroke::of(const StrokeRecord& record)
{
    Stroke s;
    for (Point p : record.points)
        s.points.push_back({p.x, p.y});
    s.width = record.width;
    s.color = record.colorHex;
    s.start = record.start;
    s.end = record.end;
    s.app = record.app;
    s.window = record.window;
    return s;
}

// The way back from `of`; the stills, screen and window box are dropped, as a record has no place
// for them.
StrokeRecord InkFile::Stroke::record() const
{
    StrokeRecord r{{}, width, color, start, end, app, window};
    for (const auto& p : points)
        r.points.push_back({p[0], p[1]});
    return r;
}

// All three top-level keys must be arrays, though they may be empty. Unknown keys are ignored.
std::optional<InkFile> InkFile::decode(QByteArrayView bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    const QJsonValue display = root.value(QLatin1String("display"));
    const QJsonValue pixels = root.value(QLatin1String("pixels"));
    const QJsonValue strokes = root.value(QLatin1String("strokes"));
    if (!display.isArray() || !pixels.isArray() || !strokes.isArray())
        return std::nullopt;
    InkFile file;
    // The length is not checked here; `InkTake::build` skips strokes for which it finds no usable
    // four values.
    for (const QJsonValue& v : display.toArray()) {
        if (!v.isDouble())
            return std::nullopt;
        file.display.push_back(v.toDouble());
    }
    for (const QJsonValue& v : pixels.toArray()) {
        const auto n = Json::integer<int64_t>(v);
        if (!n)
            return std::nullopt;
        file.pixels.push_back(*n);
    }
    for (const QJsonValue& v : strokes.toArray()) {
        auto stroke = decodeStroke(v);
        // One bad stroke rejects the file rather than being left out silently.
        if (!stroke)
            return std::nullopt;
        file.strokes.push_back(std::move(*stroke));
    }
    return file;
}

QByteArray InkFile::encode() const
{
    QJsonObject root;
    root.insert(QLatin1String("display"), array(display));
    root.insert(QLatin1String("pixels"), array(pixels));
    QJsonArray list;
    for (const Stroke& s : strokes) {
        QJsonObject o;
        QJsonArray points;
        for (const auto& p : s.points)
            points.append(array(p));
        o.insert(QLatin1String("points"), points);
        o.insert(QLatin1String("width"), s.width);
        o.insert(QLatin1String("color"), s.color);
        o.insert(QLatin1String("start"), s.start);
        o.insert(QLatin1String("end"), s.end);
        o.insert(QLatin1String("app"), s.app);
        o.insert(QLatin1String("window"), s.window);
        o.insert(QLatin1String("still"), s.still);
        o.insert(QLatin1String("clean"), s.clean);
        // Keys without a value are left out and not written as null; `optionalKey` reads them back
        // as empty, so the stroke compares equal after a round trip.
        if (s.display)
            o.insert(QLatin1String("display"), array(*s.display));
        if (s.pixels)
            o.insert(QLatin1String("pixels"), array(*s.pixels));
        if (s.windowRect)
            o.insert(QLatin1String("windowRect"), array(*s.windowRect));
        list.append(o);
    }
    root.insert(QLatin1String("strokes"), list);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

void InkFile::sortStrokes()
{
    std::stable_sort(strokes.begin(), strokes.end(),
                     [](const Stroke& a, const Stroke& b) { return a.start < b.start; });
}

// Lets a take that is opened again go on numbering after its listed stills. Only names of the form
// `stillName` builds are counted.
int InkFile::highestSerial() const
{
    int best = 0;
    for (const Stroke& s : strokes) {
        // The part after the last slash, so the folder does not matter.
        const QString name = s.still.section(QLatin1Char('/'), -1);
        if (!name.startsWith(QLatin1Char('s')) || !name.endsWith(QLatin1String(".jpg")))
            continue;
        // Drops the leading "s" and the four characters of ".jpg": "s012.jpg" has 8 characters, so
        // 3 are taken from position 1, giving "012".
        const QString digits = name.mid(1, name.size() - 5);
        bool ok = false;
        const int n = digits.toInt(&ok);
        // `toInt` also accepts a sign, so "s+12.jpg" would pass without the digit test. A number
        // too large for an int clears `ok` and is skipped.
        if (ok && !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); }))
            best = std::max(best, n);
    }
    return best;
}

} // namespace tolva
