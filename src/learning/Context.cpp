/*
 * Decides whether a change made to pasted text teaches a correction, and builds the lesson if it
 * does. The constructor indexes the unchanged tokens in both directions between the delivered text
 * and the field, and reduces the dictionary words to keys. finding then hands one changed region
 * to refusal, which runs its checks in a fixed order and returns the first reason against
 * learning. When none applies, refusal has already written the lesson into the finding and returns
 * nothing. Several checks rely on earlier ones, such as the one for empty ranges, so their order
 * matters.
 */
#include "learning/Context.h"

#include "base/Text.h"
#include "dictionary/SpellingRules.h"

#include <QTimeZone>

#include <algorithm>
#include <array>

namespace tolva::Correction {
namespace {

struct ReasonText {
    Reason reason;
    const char16_t* text;
};

// Read in both directions, by text and by reasonFromText, so each wording has to be unique.
// Changing one means that text stored with the old wording is no longer recognised.
constexpr std::array reasonTexts{
    ReasonText{Reason::learned, u"learned"},
    ReasonText{Reason::unchanged, u"the paste is as it was"},
    ReasonText{Reason::casingOrPunctuation, u"only casing or punctuation changed"},
    ReasonText{Reason::notFound, u"the paste is no longer in the field"},
    ReasonText{Reason::twice, u"the paste could be in two places"},
    ReasonText{Reason::rewrite, u"a rewrite: more than two places or most of the paste changed"},
    ReasonText{Reason::scattered, u"two places changed and one of them is not a correction"},
    ReasonText{Reason::added, u"words added, none replaced"},
    ReasonText{Reason::removed, u"words removed, none added"},
    ReasonText{Reason::tooLong, u"more than three words replaced"},
    ReasonText{Reason::notSoundAlike, u"not a sound-alike"},
    ReasonText{Reason::everyday, u"an everyday word for another"},
    ReasonText{Reason::grammarWord, u"what was heard is a grammar word"},
    ReasonText{Reason::undone, u"a Dictionary spelling changed back"},
    ReasonText{Reason::newWord, u"would need a new Dictionary word"},
    ReasonText{Reason::notInDictionary, u"not a Dictionary word"},
    ReasonText{Reason::otherWord, u"what was heard is another Dictionary word"},
    ReasonText{Reason::covered, u"another word's rule already covers what was heard"},
    ReasonText{Reason::noNeighbour, u"a real word with no neighbour to keep it with"},
    ReasonText{Reason::known, u"already learned"},
    ReasonText{Reason::noMatch, u"the rule would not match the paste"},
};

// The member pointer picks which field of the tokens is joined, text for display or key for
// comparison. An empty range gives an empty string.
QString joinedKeys(const std::vector<Token>& tokens, Indices range, QString Token::*field)
{
    QStringList parts;
    for (int i = range.lower; i < range.upper; ++i)
        parts.append(tokens[static_cast<size_t>(i)].*field);
    return parts.join(u' ');
}

std::vector<Token> slice(const std::vector<Token>& tokens, Indices range)
{
    return {tokens.begin() + range.lower, tokens.begin() + range.upper};
}

// Looks for the straight apostrophe only, so callers pass keys and not the text as typed.
bool endsPossessive(const QString& k) { return k.endsWith(QStringLiteral("'s")); }

bool isUpperLetter(const QString& core)
{
    if (core.isEmpty())
        return false;
    // Read as a code point, since a letter outside the basic plane takes two QChars and the first
    // alone is no letter.
    const char32_t first = core.toUcs4().value(0);
    return QChar::isLetter(first) && QChar::isUpper(first);
}

// Whether one of the phrases that a word's rules are built from reads as `heard` word for word: only then can
// one of those rules rewrite all of it, so the costly build of the other words' rules is spared.
bool mayCover(const WordList::Word& word, const WordRules::Entries& entries, const QString& heard)
{
    const QStringList want = heard.split(u' ');
    auto same = [&](const QString& phrase) { return key(phrase).split(u' ', Qt::SkipEmptyParts) == want; };
    if (same(word.word))
        return true;
    // A word without an entry has no phrases but its own spelling, which was compared above.
    const auto it = entries.find(word.id);
    if (it == entries.end())
        return false;
    for (const WordRules::Variant& v : it->second.variants) {
        if (same(v.heard))
            return true;
        for (const QString& form : v.forms)
            if (same(form))
                return true;
    }
    if (it->second.learned)
        for (const WordRules::Learned& pair : *it->second.learned)
            if (same(pair.heard))
                return true;
    return false;
}

} // namespace

QString text(Reason reason)
{
    for (const ReasonText& r : reasonTexts)
        if (r.reason == reason)
            return QString::fromUtf16(r.text);
    return {};
}

std::optional<Reason> reasonFromText(QStringView value)
{
    for (const ReasonText& r : reasonTexts)
        if (value == QStringView(r.text))
            return r.reason;
    return std::nullopt;
}

// A reason added later answers false until it is listed here.
bool isEdit(Reason reason)
{
    switch (reason) {
    case Reason::added:
    case Reason::removed:
    case Reason::tooLong:
    case Reason::notSoundAlike:
    case Reason::everyday: return true;
    default: return false;
    }
}

Context::Context(std::vector<Token> delivered, std::vector<Token> field, const std::vector<Op>& ops,
                 const std::vector<WordList::Word>& words, WordRules::Entries entries, Judge judge, QString at)
    : m_d(std::move(delivered)), m_f(std::move(field)), m_entries(std::move(entries)), m_judge(std::move(judge)),
      m_at(std::move(at))
{
    for (const Op& op : ops)
        if (op.step == Step::same) {
            // A same step must carry both indices, as they are dereferenced unchecked. The two
            // maps are inverses, which lets a position be followed from either text to the other.
            m_dToF[*op.d] = *op.f;
            m_fToD[*op.f] = *op.d;
        }
    for (const WordList::Word& word : words) {
        QStringList keys;
        for (const Token& t : tokens(word.word))
            keys.append(t.key);
        // A word that yields no tokens is left out, because it could not be matched against a
        // span.
        if (!keys.isEmpty())
            m_dictionary.push_back({word, keys});
    }
}

// A word that is also a name does not count as everyday. An empty run would count, but refusal has
// turned empty ranges away before it asks.
bool Context::everyday(const std::vector<Token>& run) const
{
    return std::all_of(run.begin(), run.end(),
                       [this](const Token& t) { return m_judge.everyday(t.key) && !m_judge.name(t.key); });
}

// Finds the longest dictionary word whose tokens cover all of `r`, even if it reaches beyond it.
// That lets a change to one token be recognised as part of a longer word. Between words of equal
// length the first in the dictionary wins.
std::optional<Context::Spelled> Context::dictionaryWord(Indices r, const std::vector<Token>& words,
                                                        const std::map<int, int>& unchanged) const
{
    if (r.isEmpty())
        return std::nullopt;
    const int count = static_cast<int>(words.size());
    std::optional<Spelled> held;
    for (const DictionaryWord& entry : m_dictionary) {
        const int length = static_cast<int>(entry.keys.size());
        if (length < r.size() || length == 0 || (held && held->range.size() >= length))
            continue;
        // Only starts that cover `r` are tried: with `r` from 3 to 4 and a word of two tokens, s
        // runs from 2 to 3, giving the spans 2 to 4 and 3 to 5.
        for (int s = std::max(r.upper - length, 0); s <= r.lower; ++s) {
            if (s + length > count)
                break;
            bool spells = true;
            for (int k = 0; k < length && spells; ++k) {
                const QString& have = words[static_cast<size_t>(s + k)].key;
                const QString& want = entry.keys[k];
                // A possessive ending is allowed on the last token only, so "Keldra's" still
                // spells the word "Keldra".
                spells = have == want || (k == length - 1 && have == want + QStringLiteral("'s"));
            }
            if (!spells)
                continue;
            // Tokens of the span outside `r` must be unchanged and adjacent in the other text too;
            // otherwise the word was not there before the change. Each side of `r` is checked on
            // its own, and an empty side passes.
            auto mappedInOrder = [&](int from, int to) {
                std::optional<int> previous;
                for (int i = from; i < to; ++i) {
                    const auto it = unchanged.find(i);
                    if (it == unchanged.end())
                        return false;
                    if (previous && it->second != *previous + 1)
                        return false;
                    previous = it->second;
                }
                return true;
            };
            if (!mappedInOrder(s, r.lower) || !mappedInOrder(r.upper, s + length))
                continue;
            held = Spelled{entry.word, {s, s + length}};
            break;
        }
    }
    return held;
}

// Accepts up to three words as a name if each starts with a capital and none is an everyday or
// grammar word. The cores are joined as typed, so the casing is kept.
std::optional<QString> Context::newName(Indices field) const
{
    if (field.size() > 3)
        return std::nullopt;
    QStringList cores;
    for (int i = field.lower; i < field.upper; ++i)
        cores.append(m_f[static_cast<size_t>(i)].core);
    if (cores.isEmpty())
        return std::nullopt;
    QString& lastCore = cores.last();
    // Both apostrophes are handled because this is typed text and not a key. "Keldra's" becomes
    // "Keldra", and a core that is nothing but the ending is left alone.
    if (lastCore.size() > 2 && (lastCore.endsWith(QStringLiteral("'s")) || lastCore.endsWith(u"\u2019s")))
        lastCore.chop(2);
    for (const QString& core : cores) {
        const QString k = key(core);
        if (!isUpperLetter(core) || m_judge.everyday(k) || m_judge.grammar(k))
            return std::nullopt;
    }
    return cores.join(u' ');
}

// Picks an unchanged, non-grammar word next to what was heard, the one before if it qualifies. At
// most a comma may stand between the two, so a pair does not reach across other punctuation.
// `heard` must not be empty.
std::optional<Context::Neighbour> Context::neighbour(const std::vector<int>& heard, bool after) const
{
    const int count = static_cast<int>(m_d.size());
    auto commaOnly = [](const QString& trail) { return trail.isEmpty() || trail == u","; };
    auto usable = [&](int i) {
        return i >= 0 && i < count && m_dToF.contains(i) && !m_judge.grammar(m_d[static_cast<size_t>(i)].key);
    };
    const int first = heard.front();
    const int last = heard.back();
    if (usable(first - 1) && commaOnly(m_d[static_cast<size_t>(first - 1)].trail) &&
        !m_d[static_cast<size_t>(first)].lead)
        return Neighbour{first - 1, true};
    if (after && usable(last + 1) && commaOnly(m_d[static_cast<size_t>(last)].trail) &&
        !m_d[static_cast<size_t>(last + 1)].lead)
        return Neighbour{last + 1, false};
    return std::nullopt;
}

QString Context::neighbourSpelling(int index) const
{
    QString spelling = m_f[static_cast<size_t>(m_dToF.at(index))].core;
    // Index 0 is tested first, as there is no token before it to look at.
    const bool startsSentence = index == 0 || std::any_of(m_d[static_cast<size_t>(index - 1)].trail.begin(),
                                                          m_d[static_cast<size_t>(index - 1)].trail.end(),
                                                          [](QChar c) { return c == u'.' || c == u'!' || c == u'?'; });
    const QString& k = m_d[static_cast<size_t>(index)].key;
    // A capital that comes from the start of a sentence would otherwise be taught along with the
    // pair: "Visit" becomes "visit", while a name keeps its capital. A surrogate pair is lowered
    // as one letter, hence the length of 2.
    if (startsSentence && m_judge.everyday(k) && !m_judge.name(k) && !spelling.isEmpty()) {
        const QString first = Text::lowercased(QStringView(spelling).first(spelling[0].isHighSurrogate() ? 2 : 1));
        spelling = first + spelling.mid(spelling[0].isHighSurrogate() ? 2 : 1);
    }
    return spelling;
}

Finding Context::finding(const Region& region) const
{
    Finding out;
    // Filled in before the checks, so a refused finding still shows what changed. Both cover the
    // region alone, while the lesson may span more words.
    out.heard = joinedKeys(m_d, region.old, &Token::text);
    out.written = joinedKeys(m_f, region.now, &Token::text);
    if (const auto reason = refusal(region, out)) {
        out.reason = *reason;
        out.lesson.reset();
    }
    return out;
}

std::optional<Reason> Context::refusal(const Region& region, Finding& out) const
{
    const Indices old = region.old;
    const Indices now = region.now;
    // Tested before `old`, so a region empty on both sides counts as removed.
    if (now.isEmpty())
        return Reason::removed;
    if (old.isEmpty())
        return Reason::added;
    if (old.size() >= 4 || now.size() >= 4)
        return Reason::tooLong;

    const QString heardKeys = joinedKeys(m_d, old, &Token::key);
    const QString writtenKeys = joinedKeys(m_f, now, &Token::key);
    // A split or joined word has the same letters but another token count, as in "key note" to
    // "keynote", 2 against 1. It passes this check and skips the sound comparison below.
    const bool sameLetters = letters(heardKeys) == letters(writtenKeys);
    if (sameLetters && old.size() == now.size())
        return Reason::casingOrPunctuation;

    std::optional<Spelled> w = dictionaryWord(now, m_f, m_fToD);
    // The delivered text had a Dictionary word here and the field has none, so the person took
    // that spelling back. Learning from it would work against them.
    if (!w && dictionaryWord(old, m_d, m_dToF))
        return Reason::undone;

    if (!sameLetters) {
        const auto [soundDistance, letterDistance] = distances(heardKeys, writtenKeys);
        // Either distance over its ceiling is enough to refuse.
        if (soundDistance > soundCeiling || letterDistance > letterCeiling)
            return Reason::notSoundAlike;
        // Only a swap with everyday words on both sides is refused; one unusual word on either
        // side lets it go on.
        if (everyday(slice(m_d, old)) && everyday(slice(m_f, now)))
            return Reason::everyday;
    }

    std::optional<QString> name;
    if (!w) {
        name = newName(now);
        if (!name) {
            // No name could be made, so the loop only picks the reason: an unknown word, a name or
            // a capitalised word that is not everyday gives newWord, and plain known words give
            // notInDictionary.
            for (int i = now.lower; i < now.upper; ++i) {
                const Token& t = m_f[static_cast<size_t>(i)];
                if (!m_judge.known(t.key) || m_judge.name(t.key))
                    return Reason::newWord;
                if (isUpperLetter(t.core) && !m_judge.everyday(t.key))
                    return Reason::newWord;
            }
            return Reason::notInDictionary;
        }
        // The proposed name is treated as a word that spans exactly the region, so the checks
        // below serve both cases. `name` stays set and selects the NewWord lesson at the end.
        w = Spelled{WordList::Word{QString(), *name, QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()), std::nullopt},
                    now};
    }

    // What was heard: the region, widened to the delivered tokens that the dictionary word also spans.
    const int x = w->range.lower < now.lower ? m_fToD.at(w->range.lower) : old.lower;
    // The end is exclusive, so the last token is mapped and 1 added. If the word covers field
    // tokens 1 to 3 and the region ends at 2, token 2 is looked up, and delivered index 2 gives y
    // = 3. The lookup finds its token because dictionaryWord accepts only unchanged ones outside
    // the region.
    const int y = w->range.upper > now.upper ? m_fToD.at(w->range.upper - 1) + 1 : old.upper;
    std::vector<int> heardIndices;
    QStringList heardList;
    for (int i = x; i < y; ++i) {
        heardIndices.push_back(i);
        heardList.append(m_d[static_cast<size_t>(i)].key);
    }
    if (heardList.isEmpty())
        return Reason::noMatch;

    // A possessive that was heard but is not part of the word is cut, so "kelldra's" teaches
    // "kelldra". The last token of the delivered text still carries the ending, which matters for
    // the neighbour below.
    const bool wordPossessive = endsPossessive(key(w->word.word));
    bool cutPossessive = false;
    if (endsPossessive(heardList.last()) && !wordPossessive) {
        heardList.last().chop(2);
        cutPossessive = true;
    }
    QString heard = heardList.join(u' ');

    // Only a lone grammar word is refused; inside a longer phrase the other words narrow the rule.
    if (heardList.size() == 1 && m_judge.grammar(heard))
        return Reason::grammarWord;
    // A rule for this text would rewrite another word the person has in the Dictionary.
    for (const DictionaryWord& entry : m_dictionary)
        if (entry.word.id != w->word.id && entry.keys.join(u' ') == heard)
            return Reason::otherWord;
    for (const DictionaryWord& entry : m_dictionary) {
        if (entry.word.id == w->word.id || !mayCover(entry.word, m_entries, heard))
            continue;
        const auto rules = WordRules::rules({entry.word}, m_entries);
        // Only a match over the whole of `heard` counts as covered; a rule that rewrites a part of
        // it does not stand in the way.
        for (const WordRules::Match& match : WordRules::matches(heard, rules))
            if (match.start == 0 && match.length == heard.size())
                return Reason::covered;
    }

    QString spelling = w->word.word;
    // The pair teaches how the word is written, not the grammar of one sentence: a possessive the person added
    // stays out of it, or every later dictation of the plain word would get one. Only where the engine heard the
    // possessive as a plain "s" ("kelldras" for "Keldra's") does the pair keep it, since that "s" was said.
    const QString& writtenLast = m_f[static_cast<size_t>(w->range.upper - 1)].core;
    // If the word itself ends in "s", the "s" that was heard may belong to it, so nothing is
    // added. right(2) copies the apostrophe in the form the person typed.
    if (!cutPossessive && !wordPossessive && endsPossessive(key(writtenLast)) && heardList.last().endsWith(u's') &&
        !key(spelling).endsWith(u's'))
        spelling += writtenLast.right(2);

    QString why;
    QStringList unknown;
    // From here on the question is whether the rule can stand alone. A heard text made of real
    // words would be rewritten wherever it is dictated, so it needs a name or a neighbour to
    // narrow it.
    for (const QString& k : heardList)
        if (!m_judge.known(k))
            unknown.append(k);
    std::optional<int> nameOutside;
    for (int i : heardIndices) {
        const Token& t = m_d[static_cast<size_t>(i)];
        // Looks only at tokens the dictionary word added around the region: an unchanged name
        // among them is context enough.
        if ((i < old.lower || i >= old.upper) && m_judge.name(t.key) && !m_judge.grammar(t.key)) {
            nameOutside = i;
            break;
        }
    }
    if (letters(heard) == letters(spelling)) {
        why = QStringLiteral("the spelling, split or joined");
    } else if (!unknown.isEmpty()) {
        why = QStringLiteral("not a word: ") + unknown.join(QStringLiteral(", "));
    } else if (nameOutside) {
        why = QStringLiteral("a real word, kept with the name ") + m_d[static_cast<size_t>(*nameOutside)].core;
    } else {
        // After a cut possessive the next word is ruled out: the pair would read "kelldra house"
        // where the paste has "kelldra's house".
        const auto next = neighbour(heardIndices, !cutPossessive);
        if (!next)
            return Reason::noNeighbour;
        const QString& nextKey = m_d[static_cast<size_t>(next->index)].key;
        // Indices, heard text and spelling must grow on the same side, or the proof below would
        // test other words than the pair holds. With "visit" before, "pallas" to "Pallis" becomes
        // "visit pallas" to "visit Pallis".
        if (next->before) {
            heardIndices.insert(heardIndices.begin(), next->index);
            heard = nextKey + u' ' + heard;
            spelling = neighbourSpelling(next->index) + u' ' + spelling;
            why = QStringLiteral("a real word, kept with the word before");
        } else {
            heardIndices.push_back(next->index);
            heard = heard + u' ' + nextKey;
            spelling = spelling + u' ' + neighbourSpelling(next->index);
            why = QStringLiteral("a real word, kept with the word after");
        }
    }

    // Compared only now, because a neighbour may have changed `heard`.
    if (const auto entry = m_entries.find(w->word.id); entry != m_entries.end() && entry->second.learned)
        for (const WordRules::Learned& pair : *entry->second.learned)
            if (key(pair.heard) == heard)
                return Reason::known;

    const WordRules::Learned learned{heard, spelling, m_at};
    const WordList::Word testWord{w->word.id, spelling, w->word.added, std::nullopt};
    WordRules::Entry testEntry;
    testEntry.spelling = spelling;
    testEntry.learned = std::vector<WordRules::Learned>{learned};
    // The rule is proved before it is offered: a set holding nothing but this pair is run over the
    // delivered tokens. Their text is used and not their keys, so casing and punctuation that
    // would stop the rule show up here as noMatch.
    const auto rules = WordRules::rules({testWord}, WordRules::Entries{{w->word.id, testEntry}});
    QStringList proofText;
    for (int i : heardIndices)
        proofText.append(m_d[static_cast<size_t>(i)].text);
    if (WordRules::matches(proofText.join(u' '), rules).empty())
        return Reason::noMatch;

    // `out` is changed only once no check can refuse any more.
    out.reason = Reason::learned;
    if (name)
        out.lesson = Lesson{NewWord{*name}, learned,
                            why + QStringLiteral("; adds \"") + *name + QStringLiteral("\" to the Dictionary")};
    else
        out.lesson = Lesson{KnownWord{w->word.id}, learned, why};
    // No reason returned means learned, and finding then leaves the lesson in place.
    return std::nullopt;
}

} // namespace tolva::Correction
