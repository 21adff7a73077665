/*
 * Stores the dictionary words as a versioned JSON file and keeps no copy of them in memory. Each
 * change takes the list lock, reads the file, alters the list, writes the whole of it back and
 * then announces the ids concerned. Spellings are tidied before they are stored and compared in
 * lower case, so that two entries do not differ in letter case alone. A file that cannot be
 * decoded reads as an empty list with a flag, which makes the writer set the old file aside before
 * replacing it.
 */
#include "dictionary/WordList.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Text.h"
#include "base/Time.h"
#include "dictionary/DictionaryEvents.h"
#include "dictionary/PlainJson.h"
#include "dictionary/TextPieces.h"

#include <QJsonArray>
#include <QUuid>

#include <mutex>

namespace tolva::WordList {
namespace {

// Written to every stored file and required on reading; a file with another number counts as
// unreadable.
constexpr int format = 1;

PlainJson::FilePlace& place()
{
    static PlainJson::FilePlace shared;
    return shared;
}

// Serialises the read-modify-write of add, edit and remove; load takes no lock and relies on atomic renames.
std::mutex& listMutex()
{
    static std::mutex mutex;
    return mutex;
}

// When `unreadable` is set, `words` is empty: a partly decoded list is not handed out.
struct Read {
    std::vector<Word> words;
    bool unreadable = false;
};

std::optional<Word> decodeWord(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto id = Json::string(o, QLatin1StringView("id"));
    const auto word = Json::string(o, QLatin1StringView("word"));
    const auto added = Json::string(o, QLatin1StringView("added"));
    if (!id || !word || !added)
        return std::nullopt;
    const auto date = Time::parseIso8601(*added);
    if (!date)
        return std::nullopt;
    Word out{*id, *word, *date, std::nullopt};
    // A missing "auto" is valid and leaves the field absent, but one that is not a boolean makes
    // the whole word undecodable.
    if (o.contains(QLatin1StringView("auto"))) {
        const auto automatic = Json::boolean(o, QLatin1StringView("auto"));
        if (!automatic)
            return std::nullopt;
        out.automatic = *automatic;
    }
    return out;
}

// All or nothing: one bad item marks the whole file unreadable. Skipping just that item would lose
// it for good at the next write.
Read read()
{
    const PlainJson::Opened opened = PlainJson::open(file());
    if (!opened.object)
        return {{}, opened.unreadable};
    const QJsonValue list = opened.object->value(QLatin1StringView("words"));
    if (!list.isArray())
        return {{}, true};
    std::vector<Word> words;
    for (const QJsonValue& item : list.toArray()) {
        auto word = decodeWord(item);
        if (!word)
            return {{}, true};
        words.push_back(std::move(*word));
    }
    if (opened.version != format)
        return {{}, true};
    return {std::move(words), false};
}

// Expects the caller to hold `listMutex()` from before its read, or a change made in between would
// be overwritten.
bool write(const std::vector<Word>& words, bool unreadable)
{
    const Path path = file();
    if (!Files::makeFolder(Paths::parent(path)))
        return false;
    // If the undecodable file cannot be set aside, nothing is written, so its contents stay where
    // they are.
    if (unreadable && !PlainJson::keepAsBad(path))
        return false;
    QJsonArray list;
    for (const Word& w : words) {
        QJsonObject o{{QStringLiteral("id"), w.id},
                      {QStringLiteral("word"), w.word},
                      {QStringLiteral("added"), Time::iso8601(w.added)}};
        // An absent flag leaves the key out, so it reads back as absent and not as false.
        if (w.automatic)
            o.insert(QStringLiteral("auto"), *w.automatic);
        list.append(o);
    }
    const QJsonObject stored{{QStringLiteral("version"), format}, {QStringLiteral("words"), list}};
    return PlainJson::write(path, stored).has_value();
}

QDateTime nowInWholeSeconds()
{
    const qint64 seconds = QDateTime::currentSecsSinceEpoch();
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

QString lower(QStringView text) { return Text::lowercased(text); }

} // namespace

Path defaultFile() { return Paths::join(Paths::dataFolder(), QStringLiteral("dictionary.json")); }

Path file() { return place().override().value_or(defaultFile()); }

void setFile(const Path& path) { place().setOverride(path); }

std::vector<Word> load() { return read().words; }

std::optional<std::vector<Word>> loadIfReadable()
{
    // `load` drops the flag that is checked here, and so cannot tell a damaged list from an empty
    // one.
    Read current = read();
    if (current.unreadable)
        return std::nullopt;
    return std::move(current.words);
}

QString tidy(QStringView text) { return TextPieces::splitAtWhitespace(text).join(QLatin1Char(' ')); }

std::optional<Word> add(QStringView raw, Origin origin)
{
    const QString text = tidy(raw);
    if (text.isEmpty())
        return std::nullopt;
    std::lock_guard lock(listMutex());
    Read current = read();
    const QDateTime now = nowInWholeSeconds();
    const QString wanted = lower(text);
    for (auto it = current.words.begin(); it != current.words.end(); ++it) {
        // The stored spelling wins over the new one: adding "nasa" when "NASA" is listed answers
        // "NASA" and changes nothing, unless the user is confirming an automatic word.
        if (lower(it->word) != wanted)
            continue;
        if (origin == Origin::user && it->isAutomatic()) {
            // The user confirms a word a correction added: it becomes theirs, newest in the list.
            Word confirmed = *it;
            confirmed.automatic.reset();
            confirmed.added = now;
            // `it` is invalid from here on, hence the copy taken before. The confirmed word keeps
            // its id, so whatever refers to that id still finds it.
            current.words.erase(it);
            current.words.push_back(confirmed);
            if (!write(current.words, current.unreadable))
                return std::nullopt;
            // Posted after the write has succeeded; a failed write returns earlier and announces
            // nothing.
            DictionaryEvents::postWordsChanged({confirmed.id});
            return confirmed;
        }
        return *it;
    }
    Word made{QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), text, now,
              origin == Origin::correction ? std::optional<bool>(true) : std::nullopt};
    current.words.push_back(made);
    if (!write(current.words, current.unreadable))
        return std::nullopt;
    DictionaryEvents::postWordsChanged({made.id});
    return made;
}

// Changes the text alone: id, date and the automatic flag stay, so an edited automatic word
// remains automatic.
std::optional<Word> edit(const QString& id, QStringView raw)
{
    const QString text = tidy(raw);
    if (text.isEmpty())
        return std::nullopt;
    std::lock_guard lock(listMutex());
    Read current = read();
    auto it = std::find_if(current.words.begin(), current.words.end(), [&](const Word& w) { return w.id == id; });
    // An unreadable file gives an empty list, so edit and remove stop at this check; `add` is the
    // one operation that goes on to replace such a file.
    if (it == current.words.end())
        return std::nullopt;
    // An unchanged spelling counts as success, without a write or an event.
    if (it->word == text)
        return *it;
    const QString wanted = lower(text);
    // The word itself is left out of the comparison, so a change of letter case such as "Nasa" to
    // "NASA" is accepted.
    for (const Word& other : current.words)
        if (other.id != id && lower(other.word) == wanted)
            return std::nullopt;
    it->word = text;
    const Word edited = *it;
    if (!write(current.words, current.unreadable))
        return std::nullopt;
    DictionaryEvents::postWordsChanged({id});
    return edited;
}

bool remove(const QString& id)
{
    std::lock_guard lock(listMutex());
    Read current = read();
    auto it = std::find_if(current.words.begin(), current.words.end(), [&](const Word& w) { return w.id == id; });
    if (it == current.words.end())
        return false;
    current.words.erase(it);
    if (!write(current.words, current.unreadable))
        return false;
    DictionaryEvents::postWordsChanged({id});
    return true;
}

} // namespace tolva::WordList
