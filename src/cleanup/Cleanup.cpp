/*
 * Turns heard text into delivered text by passing one string through up to three steps, each
 * working on the result of the step before. traced() runs them in order: filler cutting,
 * dictionary spellings, take-back repair; it collects the edits in that same order. The locale
 * decides which fillers count and whether take-backs run at all. The filler step finishes with a
 * tidy-up pass that repairs spacing, punctuation and the opening capital. Compiled expressions
 * live in function statics and are shared between calls, while the dictionary rules are fetched
 * anew on each call.
 */
#include "cleanup/Cleanup.h"

#include "base/Regex.h"
#include "base/Text.h"
#include "dictionary/SpellingRules.h"
#include "dictionary/TextPieces.h"

#include <map>
#include <memory>
#include <mutex>

namespace tolva::Cleanup {
using namespace TextPieces;

namespace {

const Regex& fillerExpression(Language language)
{
    static const auto build = [](bool english) {
        // Covers the drawn-out forms a fixed list cannot: "mm-hmm" matches as "mm", "-", "h",
        // "mm".
        QStringList alternatives{QStringLiteral("m+h?m*-?h+m+")};
        for (const QString& f : fillers())
            if (english || !englishOnlyFillers().contains(f))
                alternatives.append(f);
        // The two lookarounds leave hyphenated words whole, so "uh-huh" keeps its "uh". The tail
        // takes one following mark and the blanks after it, so "um, so" becomes "so".
        const QString pattern = QStringLiteral("\\b(?<![\\p{L}\\p{N}]-)(?:") + alternatives.join(QLatin1Char('|')) +
                                QStringLiteral(")\\b(?![-][\\p{L}\\p{N}])(?:\\.\\.\\.|…|[,.])?\\s*");
        return Regex::make(pattern, Regex::Case::insensitive).value();
    };
    static const Regex english = build(true);
    static const Regex other = build(false);
    return language == Language::english ? english : other;
}

// Replaces every match of `re` in `text` by what `with` makes of it.
QString replaceEach(const QString& text, const Regex& re, const std::function<QString(const Regex::Match&)>& with)
{
    // Match offsets refer to the unchanged `text`, which is why the result grows in a separate
    // string and `text` is not edited in place.
    const auto found = re.findAll(text);
    if (found.empty())
        return text;
    QString out;
    qsizetype cursor = 0;
    for (const Regex::Match& m : found) {
        out += QStringView(text).mid(cursor, m.start - cursor);
        out += with(m);
        cursor = m.end;
    }
    out += QStringView(text).mid(cursor);
    return out;
}

// The cache key is the pointer, not the characters behind it, so pass string literals, whose
// address stays valid and keeps its content. The returned reference outlives the lock because each
// expression has its own heap object and no entry is erased.
const Regex& pattern(const char* source)
{
    // The tidy-up's fixed expressions, compiled once each.
    static std::mutex mutex;
    static std::map<const char*, std::unique_ptr<Regex>> compiled;
    std::lock_guard lock(mutex);
    auto& slot = compiled[source];
    if (!slot)
        slot = std::make_unique<Regex>(Regex::make(QString::fromUtf8(source)).value());
    return *slot;
}

// The order matters: runs of blanks shrink first, so the next pattern needs to look for a single
// blank, and closing up blanks brings together the marks that the later patterns compare. "Well ,
// ." becomes "Well,." and then "Well.".
QString tidy(QString text)
{
    // Reads `text` by reference while replaceEach runs; the new value is assigned after that call
    // returns, so the offsets still fit.
    const auto group1 = [&text](const Regex::Match& m) {
        return text.mid(m.groups[0].first, m.groups[0].second - m.groups[0].first);
    };
    text = replaceEach(text, pattern(" {2,}"), [](const Regex::Match&) { return QStringLiteral(" "); });
    // A blank before a full stop that opens a name (".env", ".5") stays, or the two words would be glued.
    text = replaceEach(text, pattern(" ([,?!]|\\.(?![\\p{L}\\p{N}]))"), group1);
    text = replaceEach(text, pattern(",([.?!])"), group1);
    // Exactly two dots become one; the lookarounds leave an ellipsis of three alone.
    text = replaceEach(text, pattern("(?<!\\.)\\.\\.(?!\\.)"), [](const Regex::Match&) { return QStringLiteral("."); });
    text = trimSpacesAndTabs(text).toString();
    if (text.endsWith(QLatin1Char(',')))
        text.back() = QLatin1Char('.');
    if (startsLower(text))
        text = capitalised(text);
    return text;
}

} // namespace

// These strings are stored as "kind" in delivered.json, so renaming one makes kindFromRaw reject
// records already written.
QString rawValue(Edit::Kind kind)
{
    switch (kind) {
    case Edit::Kind::filler: return QStringLiteral("filler");
    case Edit::Kind::takeBack: return QStringLiteral("take-back");
    case Edit::Kind::dictionary: return QStringLiteral("dictionary");
    }
    return {};
}

// Compares against rawValue so that the names are spelled in one place. A new kind must also join
// this list, or its stored name reads as nullopt.
std::optional<Edit::Kind> kindFromRaw(QStringView raw)
{
    for (const Edit::Kind kind : {Edit::Kind::filler, Edit::Kind::takeBack, Edit::Kind::dictionary})
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

QString versionKey()
{
    const auto print = WordRules::currentFingerprint();
    return QString::fromLatin1(version) + (print ? QStringLiteral(",rules-") + *print : QString());
}

const QStringList& fillers()
{
    static const QStringList list{QStringLiteral("uh"),  QStringLiteral("um"),  QStringLiteral("uhm"),
                                  QStringLiteral("ehm"), QStringLiteral("erm"), QStringLiteral("hmm"),
                                  QStringLiteral("mhm")};
    return list;
}

const QStringList& englishOnlyFillers()
{
    // Each entry must also be in fillers(), because the list serves to leave words out of that one
    // for other languages.
    static const QStringList list{QStringLiteral("uh"), QStringLiteral("um")};
    return list;
}

QString removeFillers(QStringView input, Language language, const std::function<void(const QString&)>& cut)
{
    const auto found = fillerExpression(language).findAll(input);
    // Reports the whole match without outer blanks, so a mark that goes with the filler is
    // included: "um," and not "um".
    if (cut)
        for (const Regex::Match& m : found)
            cut(input.mid(m.start, m.end - m.start).trimmed().toString());
    // English text goes on to the tidy-up even when nothing was cut; text in other languages is
    // returned untouched.
    if (found.empty() && language != Language::english)
        return input.toString();
    // The text between the cuts, kept as pieces so that each cut costs nothing for the rest of the text.
    std::vector<QString> kept;
    kept.reserve(found.size() + 1);
    qsizetype cursor = 0;
    for (const Regex::Match& m : found) {
        kept.push_back(input.mid(cursor, m.start - cursor).toString());
        cursor = m.end;
    }
    kept.push_back(input.mid(cursor).toString());
    // From the last cut to the first: a cut that opened a sentence capitalises what now follows it.
    for (std::size_t i = found.size(); i-- > 0;) {
        // Looks at the original input, earlier fillers included. In "Um, uh, we go" the second cut
        // follows a comma and is skipped; the first has nothing before it, so it is the one that
        // makes "We go".
        const QStringView before = trimSpacesAndTabs(input.left(found[i].start));
        if (!before.isEmpty() && !QStringView(u".?!").contains(before.back()))
            continue;
        // kept[i + 1] is the text right after cut i. It is empty when two fillers stand side by
        // side, so the search moves on to the first piece with text.
        auto next = std::find_if(kept.begin() + static_cast<std::ptrdiff_t>(i) + 1, kept.end(),
                                 [](const QString& piece) { return !piece.isEmpty(); });
        if (next == kept.end())
            continue;
        if (startsLower(*next))
            *next = capitalised(*next);
    }
    QString copy;
    for (const QString& piece : kept)
        copy += piece;
    return tidy(std::move(copy));
}

bool isEnglish(const std::optional<QString>& locale)
{
    if (!locale)
        return true;
    const QString id = Text::lowercased(trimSpacesAndTabs(*locale));
    if (id.isEmpty())
        return true;
    // Only the first subtag counts: "en_US" and "EN-gb" are English, "eng" is not.
    const QStringList pieces = splitAtAny(id, u"_-");
    return !pieces.isEmpty() && pieces.front() == QLatin1StringView("en");
}

Corrected correct(QStringView input)
{
    Corrected out{input.toString(), {}};
    // The fixed bound ends the loop even if each repair leaves text that fires again.
    for (int pass = 0; pass < 8; ++pass) {
        auto fired = TakeBack::fireOnce(out.text);
        if (!fired)
            break;
        out.text = std::move(fired->first);
        out.fires.push_back(std::move(fired->second));
    }
    return out;
}

Traced traced(QStringView input, const std::optional<QString>& locale, Switch cleanup)
{
    const bool english = isEnglish(locale);
    Traced out{input.toString(), {}};
    // The argument is a view of out.text itself; this works because removeFillers builds a new
    // string before the assignment replaces the old one.
    if (cleanup == Switch::on)
        out.text = removeFillers(out.text, english ? Language::english : Language::other, [&out](const QString& cut) {
            out.edits.push_back({Edit::Kind::filler, cut, {}});
        });
    const auto rules = WordRules::current();
    auto replaced = WordRules::replaced(out.text, rules);
    out.text = std::move(replaced.text);
    for (const auto& change : replaced.changes)
        out.edits.push_back({Edit::Kind::dictionary, change.heard, change.written});
    // Runs after the dictionary, so cues and repeated words are looked for in the dictionary's
    // spellings.
    if (cleanup == Switch::on && english) {
        auto corrected = correct(out.text);
        out.text = std::move(corrected.text);
        for (const TakeBackFire& fire : corrected.fires)
            out.edits.push_back({Edit::Kind::takeBack, fire.removed, {}});
    }
    return out;
}

QString text(QStringView input, const std::optional<QString>& locale) { return traced(input, locale).text; }

QString dictionary(QStringView input) { return WordRules::apply(input); }

QString mend(QStringView left, QStringView right) { return TakeBack::mend(left, right); }

const std::vector<QStringList>& takeBackCues() { return TakeBack::cueList(); }

} // namespace tolva::Cleanup
