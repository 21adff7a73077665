/*
 * Turns a HandedWords into one compact JSON text and back. encoded nests the marks as the text of
 * a whole session manifest under "marks", and decode gives that string to SessionManifest::decode
 * to get them out again.
 */
#include "records/HandedWords.h"

#include "base/Json.h"

#include <QJsonObject>

#include <cmath>

namespace tolva {
namespace {

constexpr QLatin1StringView wordsKey("words");
constexpr QLatin1StringView localeKey("locale");
constexpr QLatin1StringView engineKey("engine");
constexpr QLatin1StringView startedAtKey("startedAt");
constexpr QLatin1StringView durationKey("duration");
constexpr QLatin1StringView marksKey("marks");

} // namespace

QByteArray HandedWords::encoded() const
{
    QJsonObject object{{wordsKey, words}, {localeKey, locale}, {engineKey, engine}, {startedAtKey, startedAt}};
    // JSON has no form for infinity or NaN, so such a duration is left out and reads back as none.
    if (duration && std::isfinite(*duration))
        object.insert(durationKey, *duration);
    // The marks travel in session.json's own form, so that one reader serves both.
    SessionManifest session;
    // Only the marks are filled in; the other manifest fields keep their defaults, and decode
    // ignores them.
    session.annotations = marks;
    object.insert(marksKey, session.rendered());
    return Json::write(object, Json::Form::compact).value_or(QByteArray());
}

std::optional<HandedWords> HandedWords::decode(QByteArrayView bytes)
{
    const auto object = Json::parseObject(bytes);
    if (!object)
        return std::nullopt;
    HandedWords handed;
    const auto words = Json::string(*object, wordsKey);
    const auto marks = Json::string(*object, marksKey);
    // Words and marks are required; a missing locale, engine or start time becomes an empty text
    // instead.
    if (!words || !marks)
        return std::nullopt;
    const auto session = SessionManifest::decode(marks->toUtf8());
    if (!session)
        return std::nullopt;
    handed.words = *words;
    handed.locale = Json::string(*object, localeKey).value_or(QString());
    handed.engine = Json::string(*object, engineKey).value_or(QString());
    handed.startedAt = Json::string(*object, startedAtKey).value_or(QString());
    handed.duration = Json::number(*object, durationKey);
    handed.marks = session->annotations;
    return handed;
}

} // namespace tolva
