/*
 * Reads and writes session.json, in a strict way and in a tolerant one. SessionManifest::decode
 * takes a file only when the required fields and all the marks have the right form, and tree puts
 * the fields into an ordered value that OrderedJSON renders. ForeignManifest::read reuses that
 * decoder on the file without its marks, then decodes the marks one at a time and keeps those that
 * fail as raw values. Its rendered puts them back at their old places.
 */
#include "records/SessionManifest.h"

#include "base/Files.h"
#include "base/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace tolva {
namespace {

using OrderedJSON::Pair;
using OrderedJSON::Value;

// All or nothing: the array must have exactly N elements, so [1, 2, 3] gives none for N = 2, and
// one element that Json::number refuses drops the rest with it.
template <size_t N> std::optional<std::array<double, N>> numbers(const QJsonValue& value)
{
    const QJsonArray array = value.toArray();
    if (!value.isArray() || array.size() != static_cast<qsizetype>(N))
        return std::nullopt;
    std::array<double, N> out{};
    for (size_t i = 0; i < N; ++i) {
        const auto x = Json::number(array.at(static_cast<qsizetype>(i)));
        if (!x)
            return std::nullopt;
        out[i] = *x;
    }
    return out;
}

template <size_t N> std::optional<std::array<int64_t, N>> integers(const QJsonValue& value)
{
    const QJsonArray array = value.toArray();
    if (!value.isArray() || array.size() != static_cast<qsizetype>(N))
        return std::nullopt;
    std::array<int64_t, N> out{};
    for (size_t i = 0; i < N; ++i) {
        const auto x = Json::integer<int64_t>(array.at(static_cast<qsizetype>(i)));
        if (!x)
            return std::nullopt;
        out[i] = *x;
    }
    return out;
}

/// An optional text: absent or null is empty; any other type spoils the file.
bool optionalText(const QJsonObject& o, const char* key, std::optional<QString>& out)
{
    const QJsonValue v = o.value(QLatin1StringView(key));
    // `out` is left untouched, so the field stays without a value, which differs from a text that
    // is present but empty.
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

// Gives a mark only when every required key is there with its type; the optional ones may be
// missing but not malformed. Keys that are not read here are not carried along. The callers treat
// a refusal differently: SessionManifest::decode gives up the whole file, while
// ForeignManifest::read keeps the raw element.
std::optional<SessionAnnotation> decodeAnnotation(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    SessionAnnotation a;
    const auto id = Json::string(o, QLatin1StringView("id"));
    const auto t = numbers<2>(o.value(QLatin1StringView("t")));
    const auto stroke = Json::string(o, QLatin1StringView("stroke"));
    const auto color = Json::string(o, QLatin1StringView("color"));
    const auto bbox = integers<4>(o.value(QLatin1StringView("bbox")));
    const auto said = Json::string(o, QLatin1StringView("said"));
    const auto app = Json::string(o, QLatin1StringView("app"));
    const auto window = Json::string(o, QLatin1StringView("window"));
    const auto crop = Json::string(o, QLatin1StringView("crop"));
    const auto clean = Json::string(o, QLatin1StringView("clean"));
    const auto strokes = Json::integer<int64_t>(o, QLatin1StringView("strokes"));
    if (!id || !t || !stroke || !color || !bbox || !said || !app || !window || !crop || !clean || !strokes)
        return std::nullopt;
    a.id = *id;
    a.t = *t;
    a.stroke = *stroke;
    a.color = *color;
    a.bbox = *bbox;
    a.said = *said;
    a.app = *app;
    a.window = *window;
    a.crop = *crop;
    a.clean = *clean;
    a.strokes = *strokes;
    if (!optionalText(o, "sentence", a.sentence) || !optionalText(o, "text", a.text) ||
        !optionalText(o, "windowShot", a.windowShot) || !optionalText(o, "screen", a.screen))
        return std::nullopt;
    const QJsonValue size = o.value(QLatin1StringView("size"));
    if (!size.isUndefined() && !size.isNull()) {
        a.size = integers<2>(size);
        // A size that is present must be two integers. ForeignManifest::read takes an odd one out
        // of the object beforehand, so that it does not cost the whole mark.
        if (!a.size)
            return std::nullopt;
    }
    return a;
}

// The callers pass two or four values, few enough for OrderedJSON to keep them on their key's
// line.
Value numberArray(std::initializer_list<double> values)
{
    Value::Array out;
    for (double v : values)
        out.emplace_back(v);
    return out;
}

} // namespace

Path SessionManifest::url(const Path& dir) { return Paths::join(dir, QString::fromLatin1(filename)); }

// A missing, unreadable or malformed file all give none, so a caller cannot tell these cases
// apart.
std::optional<SessionManifest> SessionManifest::read(const Path& dir)
{
    auto bytes = Files::read(url(dir));
    if (!bytes)
        return std::nullopt;
    return decode(*bytes);
}

// Works on bytes alone, so HandedWords can use it for marks that never were a file. The version
// must be an integer but is not compared with any known one; it is kept and written back by tree.
std::optional<SessionManifest> SessionManifest::decode(QByteArrayView bytes)
{
    auto object = Json::parseObject(bytes);
    if (!object)
        return std::nullopt;
    const QJsonObject& o = *object;
    SessionManifest m;
    const auto version = Json::integer<int64_t>(o, QLatin1StringView("version"));
    const auto app = Json::string(o, QLatin1StringView("app"));
    const auto transcript = Json::string(o, QLatin1StringView("transcript"));
    const QJsonValue recording = o.value(QLatin1StringView("recording"));
    const QJsonValue annotations = o.value(QLatin1StringView("annotations"));
    if (!version || !app || !transcript || !recording.isObject() || !annotations.isArray())
        return std::nullopt;
    const QJsonObject r = recording.toObject();
    const auto video = Json::string(r, QLatin1StringView("video"));
    const auto duration = Json::number(r, QLatin1StringView("duration"));
    const auto width = Json::integer<int64_t>(r, QLatin1StringView("width"));
    const auto height = Json::integer<int64_t>(r, QLatin1StringView("height"));
    const auto startedAt = Json::string(r, QLatin1StringView("startedAt"));
    if (!video || !duration || !width || !height || !startedAt)
        return std::nullopt;
    m.version = *version;
    m.app = *app;
    m.transcript = *transcript;
    // The values are matched by position, so their order has to follow the struct's fields; width
    // and height have the same type, and swapping them would still compile.
    m.recording = {*video, *duration, *width, *height, *startedAt};
    for (const QJsonValue& element : annotations.toArray()) {
        auto annotation = decodeAnnotation(element);
        // One bad mark refuses the whole manifest, so a caller never gets a list with marks
        // silently left out.
        if (!annotation)
            return std::nullopt;
        m.annotations.push_back(std::move(*annotation));
    }
    return m;
}

// The order of the pairs here is the order of the keys in the file, since OrderedJSON does not
// sort. Optional fields without a value are left out, except for "text".
OrderedJSON::Value SessionManifest::tree() const
{
    Value::Array marks;
    for (const SessionAnnotation& a : annotations) {
        Value::Object mark{
            {QStringLiteral("id"), a.id},
            {QStringLiteral("t"), numberArray({a.t[0], a.t[1]})},
            {QStringLiteral("stroke"), a.stroke},
            {QStringLiteral("color"), a.color},
            {QStringLiteral("bbox"), numberArray({static_cast<double>(a.bbox[0]), static_cast<double>(a.bbox[1]),
                                                  static_cast<double>(a.bbox[2]), static_cast<double>(a.bbox[3])})},
            {QStringLiteral("said"), a.said}};
        if (a.sentence)
            mark.emplace_back(QStringLiteral("sentence"), *a.sentence);
        // Written even when there is none, as an empty text; reading the file back therefore gives
        // an empty text, not a missing one.
        mark.emplace_back(QStringLiteral("text"), a.text.value_or(QString()));
        mark.emplace_back(QStringLiteral("app"), a.app);
        mark.emplace_back(QStringLiteral("window"), a.window);
        mark.emplace_back(QStringLiteral("crop"), a.crop);
        mark.emplace_back(QStringLiteral("clean"), a.clean);
        mark.emplace_back(QStringLiteral("strokes"), a.strokes);
        if (a.windowShot)
            mark.emplace_back(QStringLiteral("windowShot"), *a.windowShot);
        if (a.screen)
            mark.emplace_back(QStringLiteral("screen"), *a.screen);
        // Last in the mark, which lets ForeignManifest::rendered append an odd size and have it
        // land in the same place.
        if (a.size)
            mark.emplace_back(QStringLiteral("size"),
                              numberArray({static_cast<double>((*a.size)[0]), static_cast<double>((*a.size)[1])}));
        marks.emplace_back(std::move(mark));
    }
    const Value::Object rec{{QStringLiteral("video"), recording.video},
                            {QStringLiteral("duration"), recording.duration},
                            {QStringLiteral("width"), recording.width},
                            {QStringLiteral("height"), recording.height},
                            {QStringLiteral("startedAt"), recording.startedAt}};
    return Value::Object{{QStringLiteral("version"), version},
                         {QStringLiteral("app"), app},
                         {QStringLiteral("recording"), rec},
                         {QStringLiteral("transcript"), transcript},
                         {QStringLiteral("annotations"), std::move(marks)}};
}

QString SessionManifest::rendered() const { return OrderedJSON::render(tree(), 0); }

Result<void> SessionManifest::write(const Path& dir) const
{
    return Files::writeAtomically(url(dir), rendered().toUtf8());
}

// Copies a parsed value, level by level, into the type OrderedJSON writes. QJsonObject holds its
// keys sorted, so a raw object comes out in that order and not in the order of the file it was
// read from. Null and undefined both become null.
Value orderedValue(const QJsonValue& json)
{
    switch (json.type()) {
    case QJsonValue::Bool: return json.toBool();
    case QJsonValue::Double: return json.toDouble();
    case QJsonValue::String: return json.toString();
    case QJsonValue::Array: {
        Value::Array out;
        for (const QJsonValue& element : json.toArray())
            out.push_back(orderedValue(element));
        return out;
    }
    case QJsonValue::Object: {
        Value::Object out;
        const QJsonObject o = json.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            out.emplace_back(it.key(), orderedValue(it.value()));
        return out;
    }
    default: return Value::null();
    }
}

// Still gives none when the part outside the marks is malformed; the tolerance covers only single
// marks and their sizes.
std::optional<ForeignManifest> ForeignManifest::read(const Path& dir)
{
    auto bytes = Files::read(SessionManifest::url(dir));
    if (!bytes)
        return std::nullopt;
    auto root = Json::parseObject(*bytes);
    if (!root)
        return std::nullopt;
    // Taken before the outline's list is emptied below, because the marks are decoded from this
    // copy.
    const QJsonValue marks = root->value(QLatin1StringView("annotations"));
    QJsonObject outline = *root;
    // With an empty list the strict decoder judges only the rest of the file, and a bad mark can
    // no longer make it fail.
    outline.insert(QLatin1StringView("annotations"), QJsonArray());
    auto manifest = SessionManifest::decode(QJsonDocument(outline).toJson(QJsonDocument::Compact));
    // The outline has an array by now whatever the file held, so the original value needs its own
    // check.
    if (!manifest || !marks.isArray())
        return std::nullopt;
    ForeignManifest read{*manifest, {}, {}};
    // Counts elements of the file's array, decoded or not, so that `unread` records places in the
    // original list.
    size_t at = 0;
    for (const QJsonValue& element : marks.toArray()) {
        QJsonObject mark = element.toObject();
        std::optional<Value> oddSize;
        const QJsonValue size = mark.value(QLatin1StringView("size"));
        // A size such as [800] is set aside as a raw value and removed, and the mark then decodes
        // as one without a size.
        if (!size.isUndefined() && !size.isNull() && !integers<2>(size)) {
            oddSize = orderedValue(size);
            mark.remove(QLatin1StringView("size"));
        }
        if (auto decoded = element.isObject() ? decodeAnnotation(mark) : std::nullopt) {
            read.manifest.annotations.push_back(std::move(*decoded));
            // Pushed together with the mark, with or without a value, so that oddSizes[i] belongs
            // to annotations[i].
            read.oddSizes.push_back(std::move(oddSize));
        } else {
            // Keeps `element` and not `mark`, so a size removed above is still in the raw value.
            read.unread.emplace_back(at, orderedValue(element));
        }
        ++at;
    }
    return read;
}

// Starts from the strict tree, whose list holds only the decoded marks, and rebuilds that list
// with the odd sizes and the unread elements in it.
QString ForeignManifest::rendered() const
{
    Value tree = manifest.tree();
    auto& top = std::get<Value::Object>(tree.data);
    for (Pair& pair : top) {
        if (pair.first != QLatin1StringView("annotations"))
            continue;
        auto& decoded = std::get<Value::Array>(pair.second.data);
        // Done before the merge below, while an index still means the same mark in both lists. The
        // second bound covers marks without an entry in oddSizes.
        for (size_t i = 0; i < decoded.size() && i < oddSizes.size(); ++i) {
            // The decoded mark has no size of its own in this case, so the key does not appear
            // twice.
            if (oddSizes[i])
                std::get<Value::Object>(decoded[i].data).emplace_back(QStringLiteral("size"), *oddSizes[i]);
        }
        Value::Array all;
        size_t next = 0;
        // Decoded marks fill the list up to each recorded place. For a file with A, X, B where X
        // was unread at place 1, A is moved in, X follows and the loop after this one adds B. This
        // counts on ascending places, as read records them; if decoded marks run out early, the
        // raw element simply comes sooner.
        for (const auto& [place, raw] : unread) {
            while (all.size() < place && next < decoded.size())
                all.push_back(std::move(decoded[next++]));
            all.push_back(raw);
        }
        // Marks after the last unread element go here, and so does the whole list when nothing was
        // unread.
        while (next < decoded.size())
            all.push_back(std::move(decoded[next++]));
        pair.second = std::move(all);
    }
    return OrderedJSON::render(tree, 0);
}

Result<void> ForeignManifest::write(const Path& dir) const
{
    return Files::writeAtomically(SessionManifest::url(dir), rendered().toUtf8());
}

// Gives "#RRGGBB" in capitals: red 1.0, green 0.5 and blue 0.0 become 255, 128 (127.5 rounded away
// from zero) and 0, so "#FF8000". Components outside 0 to 1 are clamped first, which keeps each
// one to two digits, and small ones are padded, 5 giving "05".
QString hexString(const Rgba& color)
{
    auto component = [](double c) {
        const double scaled = std::round(std::clamp(c, 0.0, 1.0) * 255.0);
        return static_cast<int>(scaled);
    };
    return QStringLiteral("#%1%2%3")
        .arg(component(color.red), 2, 16, QLatin1Char('0'))
        .arg(component(color.green), 2, 16, QLatin1Char('0'))
        .arg(component(color.blue), 2, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace tolva
