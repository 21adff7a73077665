/*
 * Stores what was delivered and shaped for a capture as JSON files in its folder, and works out
 * from those files which text counts. pastedText() prefers an accepted shaped text and otherwise
 * asks deliveredText(), which may clean the transcript again when no delivered text is stored.
 * Reading is lenient: a missing file or key yields nothing, an empty string or 0, and no error
 * reaches the caller. handedWords() joins the chosen text with details from the transcript, meta
 * and session files.
 */
#include "cleanup/CleanupRecords.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Time.h"
#include "dictionary/PlainJson.h"
#include "records/SessionManifest.h"

#include <QJsonArray>

namespace tolva::Cleanup {
namespace {

QLatin1StringView key(const char* name) { return QLatin1StringView(name); }

// Drops the reason for a failed read, so callers cannot tell an absent file from a broken one.
std::optional<QJsonObject> readObject(const Path& folder, const char* name)
{
    auto object = Json::readObject(Paths::join(folder, QString::fromLatin1(name)));
    return object ? std::optional<QJsonObject>(std::move(*object)) : std::nullopt;
}

// A JSON value as a number; anything else is 0.
double number(const QJsonValue& value) { return Json::number(value).value_or(0.0); }

} // namespace

Result<void> writeDelivered(const QString& text, const Path& folder, const std::optional<QString>& locale,
                            const std::optional<std::vector<Edit>>& edits, Switch cleanup, const QDateTime& at)
{
    // versionKey() is computed at the write, so it names the dictionary rules in force at this
    // moment, not those of an earlier traced() call.
    QJsonObject o{{QStringLiteral("version"), 1},
                  {QStringLiteral("text"), text},
                  {QStringLiteral("cleanup"), versionKey()},
                  {QStringLiteral("at"), Time::iso8601(at)}};
    // Written only when clean-up was off; a record without the key means it was on.
    if (cleanup == Switch::off)
        o.insert(QStringLiteral("cleanupOff"), true);
    if (locale)
        o.insert(QStringLiteral("locale"), *locale);
    // A missing "edits" key means that no list was passed, while an empty array means that the
    // clean-up changed nothing.
    if (edits) {
        QJsonArray list;
        for (const Edit& e : *edits)
            list.append(QJsonObject{{QStringLiteral("kind"), rawValue(e.kind)},
                                    {QStringLiteral("heard"), e.heard},
                                    {QStringLiteral("written"), e.written}});
        o.insert(QStringLiteral("edits"), list);
    }
    return PlainJson::write(Paths::join(folder, QString::fromLatin1(deliveredFile)), o);
}

// "accepted" and "ms" are written in every case, the rest only when given. A refused text may be
// stored too, so readers must check "accepted" before using it, as shapedText does.
Result<void> writeShape(const std::optional<QString>& text, const std::optional<QString>& model, qint64 ms,
                        bool accepted, const std::optional<QString>& reason, const Path& folder)
{
    QJsonObject o{{QStringLiteral("accepted"), accepted}, {QStringLiteral("ms"), ms}};
    if (text)
        o.insert(QStringLiteral("text"), *text);
    if (model)
        o.insert(QStringLiteral("model"), *model);
    if (reason)
        o.insert(QStringLiteral("reason"), *reason);
    return PlainJson::write(Paths::join(folder, QString::fromLatin1(shapeFile)), o);
}

std::optional<QString> readDelivered(const Path& folder)
{
    const auto object = readObject(folder, deliveredFile);
    if (!object)
        return std::nullopt;
    return Json::string(*object, key("text"));
}

std::optional<Heard> heard(const Path& folder)
{
    const auto object = readObject(folder, "transcript.json");
    if (!object)
        return std::nullopt;
    Heard out;
    const QJsonValue segments = object->value(key("segments"));
    if (segments.isArray()) {
        const QJsonArray list = segments.toArray();
        // All or nothing: a single element that is not an object leaves the segments empty, while
        // the text and locale below are still read. Within an object, a missing time becomes 0 and
        // a missing text becomes empty.
        const bool allObjects = std::all_of(list.begin(), list.end(), [](const QJsonValue& v) { return v.isObject(); });
        if (allObjects)
            for (const QJsonValue& item : list) {
                const QJsonObject s = item.toObject();
                out.segments.push_back({number(s.value(key("start"))), number(s.value(key("end"))),
                                        Json::string(s, key("text")).value_or(QString())});
            }
    }
    out.text = Json::string(*object, key("text")).value_or(QString());
    out.locale = Json::string(*object, key("locale"));
    return out;
}

bool isNote(const Path& folder)
{
    const auto meta = readObject(folder, "meta.json");
    // Without a readable meta.json the capture counts as an ordinary one and gets the clean-up.
    return meta && Json::string(*meta, key("kind")) == QLatin1StringView("peer_note");
}

QString deliveredText(const Path& folder)
{
    // Checked first, so a note keeps its heard words even if a delivered.json lies beside it.
    if (isNote(folder)) {
        const auto h = heard(folder);
        return h ? h->text : QString();
    }
    // An empty stored text is still a stored text and is returned as such; the fallback needs the
    // file or its "text" to be missing.
    if (auto delivered = readDelivered(folder))
        return *delivered;
    if (const auto h = heard(folder))
        return traced(h->text, h->locale, Switch::on).text;
    return {};
}

std::optional<QString> shapedText(const Path& folder)
{
    // The choice is made on existence alone: a broken shape.json does not fall back to the older name.
    const char* name = Files::exists(Paths::join(folder, QString::fromLatin1(shapeFile))) ? shapeFile : olderShapeFile;
    const auto object = readObject(folder, name);
    // Anything but an explicit true counts as refused, including a missing key.
    if (!object || Json::boolean(*object, key("accepted")) != true)
        return std::nullopt;
    const auto text = Json::string(*object, key("text"));
    // A blank shaped text counts as none, so pastedText moves on to the delivered text; otherwise
    // the text is returned untrimmed.
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return *text;
}

QString pastedText(const Path& folder)
{
    // Shaping is looked up before the note check inside deliveredText, so an accepted shape wins
    // for notes as well.
    if (auto shaped = shapedText(folder))
        return *shaped;
    return deliveredText(folder);
}

HandedWords handedWords(const Path& folder)
{
    HandedWords handed;
    handed.words = pastedText(folder);
    // Each source is read on its own; one that is missing leaves its fields at their defaults and
    // does not stop the others.
    if (const auto transcript = Transcript::read(folder)) {
        handed.locale = transcript->locale;
        handed.engine = transcript->engine;
    }
    if (const auto meta = readObject(folder, "meta.json")) {
        handed.startedAt = Json::string(*meta, key("startedAt")).value_or(QString());
        handed.duration = Json::number(*meta, key("duration"));
    }
    if (const auto session = SessionManifest::read(folder))
        handed.marks = session->annotations;
    return handed;
}

} // namespace tolva::Cleanup
