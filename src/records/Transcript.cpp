/*
 * Converts transcripts to and from JSON and merges those of several stretches into one. Writing
 * goes through encoded, which refuses unusable times before any file is touched; reading goes
 * through decode, which accepts a complete transcript or fails as a whole. Segments and words
 * share one shape, so the same two helpers serve both lists. Errors from the file and JSON layers
 * are passed on unchanged.
 */
#include "records/Transcript.h"

#include "base/Files.h"
#include "base/Json.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace tolva {
namespace {

QJsonArray encodeSegments(const std::vector<Transcript::Segment>& segments)
{
    QJsonArray out;
    for (const auto& s : segments)
        out.append(QJsonObject{
            {QStringLiteral("start"), s.start}, {QStringLiteral("end"), s.end}, {QStringLiteral("text"), s.text}});
    return out;
}

// One bad element rejects the whole list, so a damaged transcript is never read as a shorter one.
// An empty array is valid and gives an empty list, while a missing key arrives as an undefined
// value and gives nothing.
std::optional<std::vector<Transcript::Segment>> decodeSegments(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    std::vector<Transcript::Segment> out;
    for (const QJsonValue& element : value.toArray()) {
        // For an element that is not an object, toObject gives an empty object, so the lookups
        // below can run before isObject is checked.
        const QJsonObject o = element.toObject();
        const auto start = Json::number(o, QLatin1StringView("start"));
        const auto end = Json::number(o, QLatin1StringView("end"));
        const auto text = Json::string(o, QLatin1StringView("text"));
        if (!element.isObject() || !start || !end || !text)
            return std::nullopt;
        out.push_back({*start, *end, *text});
    }
    return out;
}

} // namespace

Result<QByteArray> Transcript::encoded() const
{
    // JSON has no form for NaN or infinity, and Qt would write null in their place, which decode
    // could not read back as a number. One such time in either list or in the duration fails the
    // whole encoding.
    auto finite = [](const std::vector<Segment>& list) {
        return std::all_of(list.begin(), list.end(),
                           [](const Segment& s) { return std::isfinite(s.start) && std::isfinite(s.end); });
    };
    if (!std::isfinite(duration) || !finite(segments) || !finite(words))
        return failure(Error::plain(QStringLiteral("the transcript holds a time that is not a number")));
    // QJsonObject keeps its keys sorted, so the order of this list does not affect the file.
    const QJsonObject object{{QStringLiteral("version"), static_cast<double>(version)},
                             {QStringLiteral("engine"), engine},
                             {QStringLiteral("locale"), locale},
                             {QStringLiteral("duration"), duration},
                             {QStringLiteral("text"), text},
                             {QStringLiteral("segments"), encodeSegments(segments)},
                             {QStringLiteral("words"), encodeSegments(words)}};
    return Json::write(object, Json::Form::pretty);
}

Result<void> Transcript::write(const Path& dir) const
{
    auto bytes = encoded();
    if (!bytes)
        return failure(bytes.error());
    return Files::writeAtomically(Paths::join(dir, QString::fromLatin1(filename)), *bytes);
}

Result<Transcript> Transcript::decode(QByteArrayView bytes)
{
    auto object = Json::parseObject(bytes);
    if (!object)
        return failure(object.error());
    const QJsonObject& o = *object;
    const auto version = Json::integer<int64_t>(o, QLatin1StringView("version"));
    const auto engine = Json::string(o, QLatin1StringView("engine"));
    const auto locale = Json::string(o, QLatin1StringView("locale"));
    const auto duration = Json::number(o, QLatin1StringView("duration"));
    const auto text = Json::string(o, QLatin1StringView("text"));
    auto segments = decodeSegments(o.value(QLatin1StringView("segments")));
    auto words = decodeSegments(o.value(QLatin1StringView("words")));
    if (!version || !engine || !locale || !duration || !text || !segments || !words)
        return failure(Error::plain(QStringLiteral("transcript.json is incomplete")));
    // The values are matched to the members by position. Engine, locale and text are all strings,
    // so reordering them in the struct would still compile but swap their contents.
    return Transcript{*version, *engine, *locale, *duration, *text, std::move(*segments), std::move(*words)};
}

Result<Transcript> Transcript::read(const Path& dir)
{
    auto bytes = Files::read(Paths::join(dir, QString::fromLatin1(filename)));
    if (!bytes)
        return failure(bytes.error());
    return decode(*bytes);
}

// Each stretch's times count from its own beginning; adding its start puts them on the joined
// timeline. A word at 1.5 to 2.0 in a stretch starting at 10 lands at 11.5 to 12.0. The parts must
// be in timeline order, since nothing is sorted here.
std::optional<Transcript> Transcript::joined(const std::vector<Transcript>& parts, const std::vector<double>& starts,
                                             double duration)
{
    if (parts.empty() || parts.size() != starts.size())
        return std::nullopt;
    Transcript out;
    // The first part speaks for all: engines and locales of later parts are not compared. The
    // duration is the caller's, not a sum over the parts.
    out.engine = parts.front().engine;
    out.locale = parts.front().locale;
    out.duration = duration;
    QStringList texts;
    for (size_t i = 0; i < parts.size(); ++i) {
        const double offset = starts[i];
        for (const auto& s : parts[i].segments)
            out.segments.push_back({s.start + offset, s.end + offset, s.text});
        for (const auto& w : parts[i].words)
            out.words.push_back({w.start + offset, w.end + offset, w.text});
        const QString trimmed = parts[i].text.trimmed();
        // Skipping blank texts avoids doubled spaces where a stretch held no speech.
        if (!trimmed.isEmpty())
            texts << trimmed;
    }
    out.text = texts.join(QLatin1Char(' '));
    return out;
}

} // namespace tolva
