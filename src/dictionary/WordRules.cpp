/*
 * Keeps, per dictionary word id, how the word was heard and which pairs were learned for it, in a
 * JSON file beside the word list. All writing goes through one function that locks, reads, lets a
 * callback edit the entries, writes and posts an event; learning and forgetting are callbacks on
 * top of it. Reading takes no lock and gives either the complete contents or none. Heard texts are
 * compared through a folded, lower-case key. Forgetting may reach into the word list too, after
 * the rules have been written.
 */
#include "dictionary/WordRules.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Text.h"
#include "dictionary/DictionaryEvents.h"
#include "dictionary/PlainJson.h"
#include "dictionary/TextPieces.h"

#include <QJsonArray>
#include <QJsonObject>

#include <mutex>

namespace tolva::WordRules {
using namespace TextPieces;

namespace {

PlainJson::FilePlace& place()
{
    static PlainJson::FilePlace shared;
    return shared;
}

// Not recursive: a callback that runs inside `update` and calls it again would lock the same mutex
// twice.
std::mutex& writeMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Holds a view and no copy, so `name` must outlive the result; the callers here pass literals.
QLatin1StringView key(const char* name) { return QLatin1StringView(name); }

// One item that is not a string rejects the whole list, so no shortened list passes for the stored
// one.
std::optional<QStringList> strings(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue& item : value.toArray()) {
        auto text = Json::string(item);
        if (!text)
            return std::nullopt;
        out.append(*text);
    }
    return out;
}

// Every field is required, and a variant lacking one makes its entry, and through `read` the whole
// file, undecodable.
std::optional<Variant> decodeVariant(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto count = Json::integer<int>(o, key("count"));
    const auto forms = strings(o.value(key("forms")));
    const auto heard = Json::string(o, key("heard"));
    const auto kind = Json::string(o, key("kind"));
    const auto why = Json::string(o, key("why"));
    if (!count || !forms || !heard || !kind || !why)
        return std::nullopt;
    return Variant{*heard, *forms, *count, *kind, *why};
}

std::optional<Learned> decodeLearned(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto at = Json::string(o, key("at"));
    const auto heard = Json::string(o, key("heard"));
    const auto written = Json::string(o, key("written"));
    if (!at || !heard || !written)
        return std::nullopt;
    return Learned{*heard, *written, *at};
}

struct Read {
    Entries words;
    bool unreadable = false;
};

// Like the entries themselves, the file is taken whole or not at all. The flag tells `update` that
// there are contents to set aside, where a plain empty result would let it overwrite them.
Read read()
{
    const PlainJson::Opened opened = PlainJson::open(file());
    if (!opened.object)
        return {{}, opened.unreadable};
    const QJsonValue words = opened.object->value(key("words"));
    if (!words.isObject())
        return {{}, true};
    Entries entries;
    const QJsonObject map = words.toObject();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!it->isObject())
            return {{}, true};
        auto entry = decodeEntry(it->toObject());
        if (!entry)
            return {{}, true};
        entries.emplace(it.key(), std::move(*entry));
    }
    if (opened.version != Rules::format)
        return {{}, true};
    return {std::move(entries), false};
}

// Letters that Unicode does not decompose into a base letter and a mark, so dropping marks would
// leave them as they are.
const std::map<char32_t, QString>& spelledOut()
{
    static const std::map<char32_t, QString> table{
        {U'ø', QStringLiteral("o")},  {U'Ø', QStringLiteral("O")},  {U'ł', QStringLiteral("l")},
        {U'Ł', QStringLiteral("L")},  {U'đ', QStringLiteral("d")},  {U'Đ', QStringLiteral("D")},
        {U'ð', QStringLiteral("d")},  {U'Ð', QStringLiteral("D")},  {U'þ', QStringLiteral("th")},
        {U'Þ', QStringLiteral("Th")}, {U'æ', QStringLiteral("ae")}, {U'Æ', QStringLiteral("Ae")},
        {U'œ', QStringLiteral("oe")}, {U'Œ', QStringLiteral("Oe")}, {U'ß', QStringLiteral("ss")},
        {U'ẞ', QStringLiteral("SS")}, {U'ı', QStringLiteral("i")},
    };
    return table;
}

QString foldLetter(const QString& character)
{
    // Diacritics go by decomposing and dropping the combining marks.
    const QString decomposed = character.normalized(QString::NormalizationForm_D);
    QString bare;
    // The table is searched after decomposing, so a letter that has both a stroke and an accent
    // folds as well: "ǿ" becomes "ø" plus an acute accent, the accent is dropped and "o" remains.
    for (const char32_t c : decomposed.toUcs4()) {
        if (QChar::category(c) == QChar::Mark_NonSpacing)
            continue;
        const auto spelled = spelledOut().find(c);
        if (spelled != spelledOut().end())
            bare += spelled->second;
        else
            bare += QString::fromUcs4(&c, 1);
    }
    // Composes again what was only taken apart for the test, such as Hangul syllables, whose parts
    // are not marks and are kept.
    return bare.normalized(QString::NormalizationForm_C);
}

} // namespace

Path file()
{
    // Worked out at each call, so pointing the word list elsewhere moves this file along with it
    // unless an override is set.
    return place().override().value_or(
        Paths::join(Paths::parent(WordList::file()), QStringLiteral("dictionary-rules.json")));
}

void setFileOverride(std::optional<Path> path) { place().setOverride(std::move(path)); }

QJsonObject encode(const Entry& e)
{
    QJsonArray variants;
    for (const Variant& v : e.variants)
        variants.append(QJsonObject{{QStringLiteral("count"), v.count},
                                    {QStringLiteral("forms"), QJsonArray::fromStringList(v.forms)},
                                    {QStringLiteral("heard"), v.heard},
                                    {QStringLiteral("kind"), v.kind},
                                    {QStringLiteral("why"), v.why}});
    QJsonObject o{{QStringLiteral("built"), e.built},       {QStringLiteral("clips"), e.clips},
                  {QStringLiteral("engine"), e.engine},     {QStringLiteral("heardRight"), e.heardRight},
                  {QStringLiteral("locale"), e.locale},     {QStringLiteral("recase"), e.recase},
                  {QStringLiteral("spelling"), e.spelling}, {QStringLiteral("variants"), variants}};
    // An absent list leaves the key out while an empty one is stored as an empty array;
    // `decodeEntry` keeps the two apart.
    if (e.learned) {
        QJsonArray pairs;
        for (const Learned& p : *e.learned)
            pairs.append(QJsonObject{{QStringLiteral("at"), p.at},
                                     {QStringLiteral("heard"), p.heard},
                                     {QStringLiteral("written"), p.written}});
        o.insert(QStringLiteral("learned"), pairs);
    }
    return o;
}

std::optional<Entry> decodeEntry(const QJsonObject& o)
{
    Entry e;
    const auto built = Json::string(o, key("built"));
    const auto clips = Json::integer<int>(o, key("clips"));
    const auto engine = Json::string(o, key("engine"));
    const auto heardRight = Json::integer<int>(o, key("heardRight"));
    const auto locale = Json::string(o, key("locale"));
    const auto recase = Json::boolean(o, key("recase"));
    const auto spelling = Json::string(o, key("spelling"));
    const QJsonValue variants = o.value(key("variants"));
    // A missing "variants" key yields an undefined value, which is not an array and is refused
    // here too.
    if (!built || !clips || !engine || !heardRight || !locale || !recase || !spelling || !variants.isArray())
        return std::nullopt;
    // Filled by position, so the order must follow the fields of `Entry`. Four strings in a row
    // and two counts side by side would still compile if they were swapped.
    e = Entry{*spelling, *engine, *locale, *built, *recase, *clips, *heardRight, {}, std::nullopt};
    for (const QJsonValue& item : variants.toArray()) {
        auto v = decodeVariant(item);
        if (!v)
            return std::nullopt;
        e.variants.push_back(std::move(*v));
    }
    if (o.contains(key("learned"))) {
        const QJsonValue pairs = o.value(key("learned"));
        if (!pairs.isArray())
            return std::nullopt;
        std::vector<Learned> learned;
        for (const QJsonValue& item : pairs.toArray()) {
            auto p = decodeLearned(item);
            if (!p)
                return std::nullopt;
            learned.push_back(std::move(*p));
        }
        e.learned = std::move(learned);
    }
    return e;
}

// The version reported is the current format, not a number taken from the file; contents of
// another version come out as no entries.
Rules load() { return Rules{Rules::format, read().words}; }

Result<void> update(const std::function<void(Entries&)>& change)
{
    std::lock_guard lock(writeMutex());
    Read current = read();
    // With an unreadable file the callback gets an empty map. The file is written afterwards even
    // if the callback changed nothing.
    change(current.words);
    const Path path = file();
    if (auto made = Files::makeFolder(Paths::parent(path)); !made)
        return made;
    // Unlike an empty file, one that could not be read is kept beside before it is replaced.
    if (current.unreadable)
        if (auto kept = PlainJson::keepAsBad(path); !kept)
            return kept;
    QJsonObject words;
    for (const auto& [id, entry] : current.words)
        words.insert(id, encode(entry));
    const QJsonObject stored{{QStringLiteral("version"), Rules::format}, {QStringLiteral("words"), words}};
    if (auto written = PlainJson::write(path, stored); !written)
        return written;
    // Reached after a successful write only; each failure above returns first.
    DictionaryEvents::postRulesChanged();
    return {};
}

// Folding comes before lower-casing, and a typographic apostrophe becomes a straight one: "Café’s"
// gives "cafe's", the same key as "cafe's" itself.
QString pairKey(QStringView heard) { return Text::lowercased(fold(heard)).replace(QChar(0x2019), QLatin1Char('\'')); }

Result<bool> learn(const Learned& pair, const WordList::Word& word)
{
    const QString wanted = pairKey(pair.heard);
    // Set from inside the callback, and meaningful only once `update` has reported success.
    bool added = false;
    auto status = update([&](Entries& entries) {
        auto it = entries.find(word.id);
        // An entry made for an earlier spelling of the word is stale and handled like a missing
        // one.
        if (it != entries.end() && it->second.spelling == word.word) {
            std::vector<Learned> pairs = it->second.learned.value_or(std::vector<Learned>{});
            for (const Learned& p : pairs)
                if (pairKey(p.heard) == wanted)
                    return;
            pairs.push_back(pair);
            it->second.learned = std::move(pairs);
            added = true;
            return;
        }
        // Replaces a stale entry whole: its variants and learned pairs belonged to the old
        // spelling and go with it.
        entries[word.id] = unheard(word.word, {pair});
        added = true;
    });
    if (!status)
        return failure(status.error());
    return added;
}

Entry unheard(const QString& spelling, std::vector<Learned> learned)
{
    // `recase` is set for spellings with a space: true for "New York", false for "Berlin".
    // `learned` is present even when the list passed in is empty.
    return Entry{spelling, {}, {}, {}, spelling.contains(QLatin1Char(' ')), 0, 0, {}, std::move(learned)};
}

Result<Forgot> forget(const QString& heard, const QString& wordID)
{
    const QString wanted = pairKey(heard);
    const auto matches = [&](const Learned& p) { return pairKey(p.heard) == wanted; };
    {
        // A look without the lock, so that asking for an unknown pair causes neither a rewrite nor
        // an event.
        const Rules stored = load();
        auto it = stored.words.find(wordID);
        if (it == stored.words.end() || !it->second.learned ||
            std::none_of(it->second.learned->begin(), it->second.learned->end(), matches))
            return Forgot::nothing;
    }
    bool removed = false;
    std::size_t remaining = 0;
    auto status = update([&](Entries& entries) {
        // Everything is checked again under the lock, since another thread may have changed the
        // file since the first look.
        auto it = entries.find(wordID);
        if (it == entries.end() || !it->second.learned)
            return;
        std::vector<Learned>& pairs = *it->second.learned;
        const std::size_t before = pairs.size();
        std::erase_if(pairs, matches);
        if (pairs.size() < before) {
            removed = true;
            remaining = pairs.size();
        }
    });
    if (!status)
        return failure(status.error());
    if (!removed)
        return Forgot::nothing;
    // Pairs that remain still justify the word, so the word list is left alone.
    if (remaining > 0)
        return Forgot::pair;
    // `update` has returned and released its lock, so this function does not hold the rules lock
    // while taking that of the word list.
    for (const WordList::Word& w : WordList::load())
        if (w.id == wordID)
            return w.isAutomatic() && WordList::remove(wordID) ? Forgot::pairAndWord : Forgot::pair;
    return Forgot::pair;
}

QString fold(QStringView text)
{
    // ASCII text has nothing to fold and skips the costly segmentation.
    if (isAscii(text))
        return text.toString();
    QString out;
    out.reserve(text.size());
    // Works by grapheme cluster, so a letter and its combining marks are folded together: "é"
    // gives "e" whether it was stored as one code point or two, and "Straße" gives "Strasse".
    for (const QString& character : Text::graphemes(text)) {
        const QList<uint> scalars = character.toUcs4();
        // CR LF forms a single cluster of two scalars, so the one-scalar test alone would miss it.
        if (character == QStringLiteral("\r\n") || (scalars.size() == 1 && scalars.front() < 128))
            out += character;
        else if (!scalars.isEmpty() && QChar::isLetter(scalars.front()))
            out += foldLetter(character);
        else
            out += character;
    }
    return out;
}

} // namespace tolva::WordRules
