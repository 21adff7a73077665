/*
 * Answers from word lists and a spell checker how ordinary an English word is, and turns those
 * answers into verdicts on heard variants. The constructor fills the sets once, and later calls
 * only read them; the spell checker alone needs a lock. The word tests build on each other, from
 * plain look-up through stems to the test for rare words. A first verdict comes from comparing a
 * variant with its spelling and testing its parts, and a second step can then lift an ambiguous
 * variant by how often it was heard.
 */
#include "dictionary/Lexicon.h"

#include "base/Files.h"
#include "base/Text.h"
#include "dictionary/HeardText.h"
#include "dictionary/TextPieces.h"
#include "dictionary/WordList.h"

#include <hunspell/hunspell.hxx>
#include <zlib.h>

namespace tolva {
using namespace TextPieces;

namespace {

// The system lists are read whole; a missing list reads as empty and the lexicon answers from the rest.
QStringList linesOf(const QByteArray& bytes, bool latin1)
{
    const QString text = latin1 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The order of the paths is the order of preference. An empty path comes back when none exists.
Path firstExisting(std::initializer_list<const char*> paths)
{
    for (const char* p : paths)
        if (Files::exists(QString::fromUtf8(p)))
            return QString::fromUtf8(p);
    return {};
}

// Stem endings tried in order: the suffix to cut and what to put back.
constexpr std::pair<const char*, const char*> stemEndings[] = {
    {"s", ""}, {"es", ""}, {"ed", ""}, {"ed", "e"}, {"d", ""}, {"ing", ""}, {"ing", "e"},
};

QStringList partsOf(const QString& heard) { return heard.split(QLatin1Char(' '), Qt::SkipEmptyParts); }

} // namespace

Lexicon::Sources Lexicon::Sources::system()
{
    // Only paths are gathered here, and the vocabulary paths are not checked: five sizes of two
    // lists give ten paths, from "english-words.10" to "american-words.50".
    Sources s;
    s.words = QStringLiteral("/usr/share/dict/words");
    s.names = firstExisting({"/usr/share/dict/propernames", "/usr/share/dict/propernames.gz"});
    // The everyday vocabulary: the common sizes of the spelling word lists.
    for (const char* size : {"10", "20", "35", "40", "50"})
        for (const char* list : {"english-words", "american-words"})
            s.vocabulary.append(
                QStringLiteral("/usr/share/dict/scowl/%1.%2").arg(QLatin1StringView(list), QLatin1StringView(size)));
    s.spellingAffixes = QStringLiteral("/usr/share/hunspell/en_US.aff");
    s.spellingWords = QStringLiteral("/usr/share/hunspell/en_US.dic");
    return s;
}

Lexicon::Lexicon() : Lexicon(Sources::system()) {}

Lexicon::Lexicon(const Sources& sources)
{
    QSet<QString> capitalised;
    for (const QString& line : linesOf(readList(sources.words), false)) {
        const QString w = Text::lowercased(line);
        m_words.insert(w);
        // A line equal to its lower-case form is an ordinary word; any other line was written with
        // a capital somewhere.
        if (line == w)
            m_lowerWords.insert(w);
        else
            capitalised.insert(w);
    }
    for (const QString& line : linesOf(readList(sources.names), false)) {
        const QString w = Text::lowercased(line);
        m_words.insert(w);
        m_firstNames.insert(w);
    }
    // A word listed both ways, such as "Mark" and "mark", is not capital-only. The subtraction has
    // to wait until the whole list is read, since either form may come first.
    m_capitalOnly = capitalised - m_lowerWords;
    // The spelling word lists are written in Latin-1.
    for (const Path& list : sources.vocabulary)
        for (const QString& line : linesOf(readList(list), true))
            m_vocabulary.insert(line);
    // The checker needs both files. Without them the pointer stays null and spelled() answers no
    // to everything, while the lists still work.
    if (Files::exists(sources.spellingAffixes) && Files::exists(sources.spellingWords))
        m_speller = std::make_unique<Hunspell>(sources.spellingAffixes.toLocal8Bit().constData(),
                                               sources.spellingWords.toLocal8Bit().constData());
}

// Defined here because the unique_ptr needs the complete Hunspell type to delete it, and the
// header only declares that class.
Lexicon::~Lexicon() = default;

const QSet<QString>& Lexicon::function()
{
    static const QSet<QString> words = setOf(
        {"the", "a",    "an",   "to",   "of",  "in",   "on",    "at",   "for",  "with", "by",    "from", "and",  "or",
         "but", "it",   "is",   "was",  "be",  "as",   "that",  "this", "i",    "you",  "he",    "she",  "we",   "they",
         "me",  "my",   "your", "his",  "her", "our",  "their", "its",  "so",   "if",   "not",   "no",   "do",   "does",
         "did", "has",  "have", "had",  "are", "were", "will",  "can",  "just", "then", "there", "here", "up",   "out",
         "off", "all",  "some", "what", "who", "how",  "why",   "when", "oh",   "ah",   "uh",    "um",   "yeah", "yes",
         "ok",  "okay", "hey",  "well", "man", "good", "mm",    "hmm",  "huh",  "wow"});
    return words;
}

const QSet<QString>& Lexicon::extra()
{
    static const QSet<QString> words = setOf({"robo"});
    return words;
}

const QSet<QString>& Lexicon::numberWords()
{
    static const QSet<QString> words =
        setOf({"zero",    "one",       "two",      "three",    "four",    "five",     "six",      "seven",
               "eight",   "nine",      "ten",      "eleven",   "twelve",  "thirteen", "fourteen", "fifteen",
               "sixteen", "seventeen", "eighteen", "nineteen", "twenty",  "thirty",   "forty",    "fifty",
               "sixty",   "seventy",   "eighty",   "ninety",   "hundred", "thousand", "point"});
    return words;
}

bool Lexicon::stemIn(const QString& w, const std::function<bool(const QString&)>& contains) const
{
    // At least three characters must remain after the cut, so "sing" is not read as "s" plus
    // "ing". "making" first gives "mak", then "make" through the ending that puts the "e" back;
    // "used" is too short for "ed" but gives "use" through "d".
    for (const auto& [suffix, ending] : stemEndings) {
        const QLatin1StringView cut(suffix);
        if (w.endsWith(cut) && w.size() > cut.size() + 2 &&
            contains(w.left(w.size() - cut.size()) + QLatin1StringView(ending)))
            return true;
    }
    return false;
}

bool Lexicon::common(const QString& w) const
{
    // Words of one or two characters pass without any look-up, so a short part never counts as
    // unknown in classify.
    if (Text::graphemeCount(w) < 3 || m_words.contains(w) || m_vocabulary.contains(w) || function().contains(w))
        return true;
    return stemIn(w, [this](const QString& stem) {
        return m_words.contains(stem) || m_vocabulary.contains(stem) || function().contains(stem);
    });
}

// Unlike common(), the stems are looked up in the vocabulary alone. A word that only the large
// system list holds therefore fails here, which is what rare() relies on.
bool Lexicon::commonInVocabulary(const QString& w) const
{
    if (m_vocabulary.isEmpty())
        return false;
    return m_vocabulary.contains(w) || stemIn(w, [this](const QString& stem) { return m_vocabulary.contains(stem); });
}

bool Lexicon::spelled(const QStringList& forms) const
{
    if (!m_speller)
        return false;
    // One checker serves all threads that read the lexicon, so its calls take turns.
    std::lock_guard lock(m_spellerMutex);
    for (const QString& form : forms)
        if (!form.isEmpty() && m_speller->spell(form.toStdString()))
            return true;
    return false;
}

bool Lexicon::known(const QString& w) const { return common(w) || extra().contains(w) || spelled({w, capitalised(w)}); }

bool Lexicon::everyday(const QString& w) const
{
    // The look-up ignores the case given, so "Mark" is everyday as soon as "mark" is listed.
    const QString v = Text::lowercased(w);
    return m_vocabulary.contains(v) || m_lowerWords.contains(v) || extra().contains(v) || spelled({v});
}

bool Lexicon::name(const QString& w) const
{
    const QString v = Text::lowercased(w);
    if (m_firstNames.contains(v) || m_capitalOnly.contains(v))
        return true;
    // The lower-case form must be refused first, because the checker also accepts ordinary words
    // with a capital: "Table" passes as well as "table", and without this test it would look like
    // a name.
    if (spelled({v}))
        return false;
    return spelled({capitalised(v)});
}

bool Lexicon::rare(const QString& w) const
{
    const QString v = Text::lowercased(w);
    return m_lowerWords.contains(v) && !commonInVocabulary(v) && !name(v);
}

bool Lexicon::recase(const QString& spelling) const
{
    // A spelling of several words always gets its case and spacing restored. A single everyday
    // word does not, or each ordinary use of it would be rewritten.
    return spelling.contains(QLatin1Char(' ')) || !everyday(spelling);
}

// The first check that applies decides, so their order is part of the verdict. The parts are
// looked up in the case they arrive in, while the sets hold lower-case words; `heard` should
// therefore be a lower-case key.
std::pair<QString, QString> Lexicon::classify(const QString& heard, int count, const QString& spelling) const
{
    const QStringList parts = partsOf(heard);
    if (parts.isEmpty())
        return {QStringLiteral("dropped"), QStringLiteral("nothing heard")};
    // Placed before the count check, so "tol va" for the spelling "Tolva" is safe even when heard
    // once: both reduce to "tolva".
    if (HeardText::letters(heard) == HeardText::letters(spelling))
        return {QStringLiteral("safe"), QStringLiteral("the spelling, split or joined")};
    if (count <= 1)
        return {QStringLiteral("dropped"), QStringLiteral("heard once")};
    if (parts.size() == 1 && function().contains(parts.front()))
        return {QStringLiteral("dropped"), QStringLiteral("a grammar word or a sound")};
    QStringList unknown;
    // One unknown part is enough to make the whole phrase safe, even beside grammar words, because
    // this comes before the everyday-phrase check. In "of tolva", "of" is common, and "tolva"
    // alone decides if no list or checker knows it.
    for (const QString& part : parts)
        if (!common(part) && !extra().contains(part) && !spelled({part, capitalised(part)}))
            unknown.append(part);
    if (!unknown.isEmpty())
        return {QStringLiteral("safe"), QStringLiteral("not a word: ") + unknown.join(QStringLiteral(", "))};
    if (parts.size() >= 2 &&
        std::any_of(parts.begin(), parts.end(), [](const QString& p) { return function().contains(p); }))
        return {QStringLiteral("dropped"), QStringLiteral("an everyday phrase")};
    if (parts.size() == 1)
        return {QStringLiteral("ambiguous"), QStringLiteral("a real word or name")};
    return {QStringLiteral("ambiguous"), QStringLiteral("made of real words")};
}

// Looks only at the parts and the counts; the caller has to know that the variant was ambiguous.
std::optional<QString> Lexicon::promotion(const QString& heard, int clean, int clips) const
{
    constexpr int fullClipCount = 16;
    const QStringList parts = partsOf(heard);
    // Half the full count is the least evidence accepted: 7 clips give 14, under 16, and stop
    // here, while 8 go on.
    if (parts.isEmpty() || clips * 2 < fullClipCount)
        return std::nullopt;
    if (parts.size() == 1) {
        // Without the everyday vocabulary every listed word would look rare; no single word is promoted then.
        if (!hasVocabulary() || clean * 4 < clips)
            return std::nullopt;
        // A single word must have been heard in at least a quarter of the clips, 2 of 8, and must
        // also be rare, since a rule would replace it wherever it is said.
        const QString w = Text::lowercased(parts.front());
        if (m_lowerWords.contains(w) && !commonInVocabulary(w) && !name(w))
            return QStringLiteral("promoted: a rare word heard in %1 of %2 clips").arg(clean).arg(clips);
        return std::nullopt;
    }
    // A phrase needs five sixteenths of the clips. With 8 clips, 2 clean ones give 32 against 40
    // and fail, and 3 give 48 and pass.
    if (clean * 16 < clips * 5)
        return std::nullopt;
    // A single number or first name blocks the phrase, since such phrases may well be meant as
    // spoken.
    for (const QString& part : parts) {
        const bool hasNumber = std::any_of(part.begin(), part.end(), [](QChar c) { return c.isNumber(); });
        if (hasNumber || numberWords().contains(part) || m_firstNames.contains(part))
            return std::nullopt;
    }
    return QStringLiteral("promoted: a phrase heard in %1 of %2 clips").arg(clean).arg(clips);
}

} // namespace tolva
