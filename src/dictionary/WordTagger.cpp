/*
 * Guesses the class of a word in a text, and whether it names a person, a place or an
 * organization, from WordNet's files, a list of first names and built-in word tables. Construction
 * loads the index, exception and name files into memory; noun synsets are read from disk when
 * first needed and cached under a mutex. Both queries cut a small window around the offset to find
 * the word, the one before it and whether it closes a clause. The tables are asked before WordNet,
 * and neighbours, then sense counts, settle words of several classes.
 */
#include "dictionary/WordTagger.h"

#include "base/Files.h"
#include "base/Text.h"
#include "dictionary/TextPieces.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <array>
#include <mutex>
#include <zlib.h>

namespace tolva {
using namespace TextPieces;

namespace {

// The values index the arrays of names, sense counts, exceptions, detachment rules and result
// classes, so all of these must keep this order. `posCount` is their size, not a class.
enum Pos { noun, verb, adjective, adverb, posCount };

// These are the spellings used in WordNet's file names, as in "index.adj" and "adj.exc".
constexpr std::array<const char*, posCount> posNames = {"noun", "verb", "adj", "adv"};

// One record per word, filled from up to four index files; each file sets the slot of its own
// class and leaves the others.
struct Lemma {
    // Zero is a valid count: the word exists in that class but was not met in the tagged texts.
    // Tests for presence must therefore use >= 0.
    std::array<int, posCount> senses{-1, -1, -1, -1}; // tagged-sense counts; -1 where the class is absent
    std::vector<qint64> nounSynsets;
};

// Auxiliaries and modals are verbs, as a tagger reports them.
// The word tables, built once on first use and only read afterwards.
struct Tables {
    QSet<QString> pronouns =
        setOf({"i",         "you",        "he",         "she",      "it",       "we",       "they",    "me",
               "him",       "us",         "them",       "myself",   "yourself", "himself",  "herself", "itself",
               "ourselves", "themselves", "mine",       "yours",    "hers",     "ours",     "theirs",  "who",
               "whom",      "someone",    "anyone",     "everyone", "nobody",   "somebody", "anybody", "everybody",
               "something", "anything",   "everything", "nothing",  "y'all"});
    QSet<QString> determiners =
        setOf({"the",    "a",       "an",      "this", "that",  "these", "those", "my",    "your",
               "his",    "her",     "its",     "our",  "their", "some",  "any",   "every", "each",
               "either", "neither", "another", "no",   "which", "whose", "what"});
    QSet<QString> prepositions =
        setOf({"of",      "in",      "on",     "at",     "for",     "with",    "by",      "from",    "to",
               "into",    "onto",    "over",   "under",  "about",   "after",   "before",  "between", "through",
               "during",  "without", "within", "along",  "across",  "against", "among",   "around",  "behind",
               "below",   "beneath", "beside", "beyond", "inside",  "near",    "outside", "since",   "toward",
               "towards", "until",   "upon",   "via",    "despite", "per",     "than",    "like"});
    QSet<QString> conjunctions = setOf({"and", "or", "but", "nor", "so", "yet", "because", "although", "though", "if",
                                        "unless", "while", "whereas", "whether", "cause"});
    QSet<QString> interjections = setOf({"oh", "ah", "uh", "um", "hmm", "wow", "hey", "yes", "yeah", "ok", "okay",
                                         "hello", "hi", "please", "thanks", "sorry", "oops", "huh", "mm"});
    QSet<QString> auxiliaries = setOf(
        {"is",      "are",    "was",    "were",  "be",       "been",   "being",    "am",        "do",      "does",
         "did",     "have",   "has",    "had",   "will",     "would",  "can",      "could",     "shall",   "should",
         "may",     "might",  "must",   "isn't", "aren't",   "wasn't", "weren't",  "don't",     "doesn't", "didn't",
         "haven't", "hasn't", "hadn't", "won't", "wouldn't", "can't",  "couldn't", "shouldn't", "mustn't"});
    // Looked up for the word before, not for the word being classed. Beyond modals it holds "to",
    // "not", "please" and subject pronouns, after which an ambiguous word is taken as a verb.
    QSet<QString> modalsBeforeVerb =
        setOf({"will", "would", "can",   "could",   "shall",  "should", "may",      "might", "must",     "do",
               "does", "did",   "don't", "doesn't", "didn't", "won't",  "wouldn't", "can't", "couldn't", "shouldn't",
               "to",   "not",   "i",     "you",     "we",     "they",   "he",       "she",   "let's",    "please"});
    QSet<QString> adverbs = setOf({"not", "very", "too", "also", "just", "then", "now", "here", "there", "never",
                                   "always", "often", "already", "still", "soon", "really"});
    QSet<QString> numberWords =
        setOf({"zero",    "one",       "two",      "three",    "four",    "five",     "six",      "seven",
               "eight",   "nine",      "ten",      "eleven",   "twelve",  "thirteen", "fourteen", "fifteen",
               "sixteen", "seventeen", "eighteen", "nineteen", "twenty",  "thirty",   "forty",    "fifty",
               "sixty",   "seventy",   "eighty",   "ninety",   "hundred", "thousand", "million",  "billion"});
};

const Tables& tables()
{
    static const Tables shared;
    return shared;
}

// WordNet's detachment rules: the endings an inflected form may lose, by class.
const std::array<std::vector<std::pair<QString, QString>>, posCount>& detachments()
{
    // Tried from top to bottom, and the first result that is a known lemma wins. A suffix may be
    // listed twice with different endings: "making" finds "make" by the first "ing" rule, while
    // "walking" fails as "walke" and succeeds by the second. Adverbs have no rules.
    static const std::array<std::vector<std::pair<QString, QString>>, posCount> rules = [] {
        const auto p = [](const char* a, const char* b) {
            return std::pair<QString, QString>(QString::fromLatin1(a), QString::fromLatin1(b));
        };
        return std::array<std::vector<std::pair<QString, QString>>, posCount>{
            std::vector{p("s", ""), p("ses", "s"), p("xes", "x"), p("zes", "z"), p("ches", "ch"), p("shes", "sh"),
                        p("men", "man"), p("ies", "y")},
            std::vector{p("s", ""), p("ies", "y"), p("es", "e"), p("es", ""), p("ed", "e"), p("ed", ""), p("ing", "e"),
                        p("ing", "")},
            std::vector{p("er", ""), p("est", ""), p("er", "e"), p("est", "e")},
            std::vector<std::pair<QString, QString>>{},
        };
    }();
    return rules;
}

// The word tables hold lower-case forms with a straight apostrophe, so "Don’t" must become "don't"
// before it is looked up.
QString normalised(QStringView word) { return Text::lowercased(word).replace(QChar(0x2019), QLatin1Char('\'')); }

} // namespace

// The constructor fills this once. Later calls change the synset cache alone, which is mutable and
// guarded by its mutex, so const queries from several threads can share one tagger.
struct WordTagger::Data {
    QHash<QString, Lemma> lemmas;
    std::array<QHash<QString, QStringList>, posCount> exceptions;
    QSet<QString> firstNames;
    Path nounData;
    mutable std::mutex nounDataMutex;
    mutable QHash<qint64, std::pair<int, QString>> synsetCache; // offset to (lexicographer file, first word)

    // A line holds the lemma, its class, the synset count, the pointer count p, p pointer symbols,
    // the sense count, the tagged-sense count and then the synset offsets. The fields after the
    // symbols shift with p: for p = 2 the tagged count is field 7 and the offsets start at field
    // 8.
    void readIndex(const Path& path, Pos pos)
    {
        const QByteArray bytes = Files::read(path).value_or(QByteArray());
        for (const QByteArray& line : bytes.split('\n')) {
            if (line.isEmpty() || line.startsWith(' '))
                continue; // the licence at the top is indented
            const QList<QByteArray> f = line.split(' ');
            if (f.size() < 6)
                continue;
            bool ok = false;
            const int pointerCount = f[3].toInt(&ok);
            // Checked before the fields behind the symbols are read, as the count comes from the
            // file.
            if (!ok || f.size() < 6 + pointerCount)
                continue;
            const int tagged = f[5 + pointerCount].toInt();
            // WordNet joins the words of a phrase with underscores; the keys hold spaces. The
            // lookup creates the record on first sight, with every class absent.
            Lemma& lemma = lemmas[QString::fromUtf8(f[0]).replace(QLatin1Char('_'), QLatin1Char(' '))];
            lemma.senses[pos] = tagged;
            if (pos == noun)
                for (qsizetype i = 6 + pointerCount; i < f.size(); ++i)
                    if (const qint64 offset = f[i].toLongLong(&ok); ok)
                        lemma.nounSynsets.push_back(offset);
        }
    }

    // Each line gives an irregular form followed by one or more base forms, such as "geese goose".
    void readExceptions(const Path& path, Pos pos)
    {
        const QByteArray bytes = Files::read(path).value_or(QByteArray());
        for (const QByteArray& line : bytes.split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() < 2)
                continue;
            QStringList bases;
            for (qsizetype i = 1; i < f.size(); ++i)
                if (!f[i].isEmpty())
                    bases.append(QString::fromUtf8(f[i]));
            exceptions[pos].insert(QString::fromUtf8(f[0]), bases);
        }
    }

    // The lemmas of `word` in class `pos`: the word itself, its exception bases, its detached forms.
    [[nodiscard]] std::optional<int> senses(const QString& word, Pos pos) const
    {
        // Presence in the map is not enough, since the word may be listed under another class.
        const auto in = [&](const QString& form) -> std::optional<int> {
            auto it = lemmas.constFind(form);
            if (it != lemmas.constEnd() && it->senses[pos] >= 0)
                return it->senses[pos];
            return std::nullopt;
        };
        // Order matters: the word as it stands, then its irregular bases, then the detached
        // endings. The first hit gives the count, and nothing means the class is not possible.
        if (auto s = in(word))
            return s;
        if (auto it = exceptions[pos].constFind(word); it != exceptions[pos].constEnd())
            for (const QString& base : *it)
                if (auto s = in(base))
                    return s;
        for (const auto& [suffix, ending] : detachments()[pos])
            if (word.endsWith(suffix) && word.size() > suffix.size())
                if (auto s = in(word.left(word.size() - suffix.size()) + ending))
                    return s;
        return std::nullopt;
    }

    [[nodiscard]] std::pair<int, QString> synset(qint64 offset) const
    {
        // Held during the file access too, so two threads asking for the same offset do not both
        // read it.
        std::lock_guard lock(nounDataMutex);
        if (auto it = synsetCache.constFind(offset); it != synsetCache.constEnd())
            return *it;
        std::pair<int, QString> found{-1, {}};
        QFile data(nounData);
        // An offset in the index is the byte position of the synset's line in data.noun, so one
        // seek and one line suffice.
        if (data.open(QIODevice::ReadOnly) && data.seek(offset)) {
            const QList<QByteArray> f = data.readLine(4096).split(' ');
            // Field 1 is the lexicographer file number and field 4 the first word, which keeps its
            // capitals here, unlike in the index.
            if (f.size() > 4)
                found = {f[1].toInt(), QString::fromUtf8(f[4])};
        }
        // Failures are cached as well, as -1 with an empty word, so the file is not opened again
        // for them. `nameType` skips such an entry because an empty word does not start with a
        // capital.
        synsetCache.insert(offset, found);
        return found;
    }
};

WordTagger::Sources WordTagger::Sources::system()
{
    Sources s;
    s.wordnet = QStringLiteral("/usr/share/wordnet");
    // The plain list is preferred. Otherwise the compressed name is used without a check, and
    // `readList` answers with empty bytes if that file cannot be opened.
    s.names = Files::exists(QStringLiteral("/usr/share/dict/propernames"))
                  ? QStringLiteral("/usr/share/dict/propernames")
                  : QStringLiteral("/usr/share/dict/propernames.gz");
    return s;
}

const WordTagger& WordTagger::shared()
{
    // Built by the first caller, who pays for reading all the files; C++ makes other threads wait
    // for the initialisation to finish.
    static const WordTagger tagger(Sources::system());
    return tagger;
}

// Missing files raise no error: they read as empty, and `loaded` tells whether any lemma came in.
WordTagger::WordTagger(const Sources& sources) : m_data(std::make_unique<Data>())
{
    for (int pos = 0; pos < posCount; ++pos) {
        const QString name = QString::fromLatin1(posNames[pos]);
        m_data->readIndex(Paths::join(sources.wordnet, QStringLiteral("index.") + name), static_cast<Pos>(pos));
        m_data->readExceptions(Paths::join(sources.wordnet, name + QStringLiteral(".exc")), static_cast<Pos>(pos));
    }
    m_data->nounData = Paths::join(sources.wordnet, QStringLiteral("data.noun"));
    const QString names = QString::fromUtf8(readList(sources.names));
    for (const QString& line : names.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        m_data->firstNames.insert(Text::lowercased(line.trimmed()));
}

WordTagger::~WordTagger() = default;

// Says nothing of the first-name list, which may be empty although WordNet was read.
bool WordTagger::loaded() const { return !m_data->lemmas.isEmpty(); }

namespace {

// `word` keeps its letter case, which `nameType` needs, while `previous` is already normalised for
// table lookups and is empty when there is no word before.
struct Around {
    QString word;
    QString previous;
    bool endsClause = false;
};

// The words near `at` only: a tagger call costs the same in a long text as in a short one.
std::optional<Around> wordAt(QStringView whole, qsizetype at)
{
    // Counted in UTF-16 units to each side of `at`. The two loops below then pull the window's
    // ends in to white space, so that a word at its edge is not cut in half.
    constexpr qsizetype reach = 160;
    qsizetype from = std::max<qsizetype>(0, at - reach);
    while (from > 0 && from < at && !whole[from - 1].isSpace())
        ++from;
    qsizetype to = std::min<qsizetype>(whole.size(), at + reach);
    while (to < whole.size() && to > at && !whole[to].isSpace())
        --to;
    // Covers an `at` equal to the text's length. It also gives up where more than 160 units
    // without white space follow `at`, since the end is then pulled back as far as `at`.
    if (at < from || at >= to)
        return std::nullopt;
    const QStringView text = whole.mid(from, to - from);
    // From here on `at` counts from the start of the window, as the spans do.
    at -= from;
    const auto spans = Text::words(text);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const auto& s = spans[i];
        if (at < s.start || at >= s.start + s.length)
            continue;
        Around out;
        out.word = text.mid(s.start, s.length).toString();
        if (i > 0)
            out.previous = normalised(text.mid(spans[i - 1].start, spans[i - 1].length));
        QStringView rest = text.mid(s.start + s.length);
        // Line ends are not skipped. With "run  ." the full stop is found and the clause ends; a
        // line break after the word does not count as an end, but the end of the text does.
        while (!rest.isEmpty() && (rest.front() == QLatin1Char(' ') || rest.front() == QLatin1Char('\t')))
            rest = rest.mid(1);
        out.endsClause = rest.isEmpty() || QStringView(u",.?!;:").contains(rest.front());
        return out;
    }
    return std::nullopt;
}

} // namespace

std::optional<LexicalClass> WordTagger::lexicalClass(QStringView text, qsizetype at) const
{
    const auto around = wordAt(text, at);
    if (!around)
        return std::nullopt;
    QString w = normalised(around->word);
    // Takes in forms such as "3.5", "1,000" and "10:30".
    const bool digits = std::all_of(w.begin(), w.end(), [](QChar c) {
        return c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char(',') || c == QLatin1Char(':');
    });
    if (digits || tables().numberWords.contains(w))
        return LexicalClass::number;
    // From here to the adverbs a table hit is final: "like" is a preposition whatever its
    // neighbours and WordNet say.
    if (tables().auxiliaries.contains(w))
        return LexicalClass::verb;
    if (tables().pronouns.contains(w))
        return LexicalClass::pronoun;
    if (tables().determiners.contains(w))
        return LexicalClass::determiner;
    if (tables().prepositions.contains(w))
        return LexicalClass::preposition;
    if (tables().conjunctions.contains(w))
        return LexicalClass::conjunction;
    if (tables().interjections.contains(w))
        return LexicalClass::interjection;
    if (tables().adverbs.contains(w))
        return LexicalClass::adverb;
    // An apostrophe in first place is not a contraction or possessive and is left alone. Otherwise
    // "it's" is a pronoun through "it", and "dog's" goes on as "dog".
    if (const qsizetype apostrophe = w.indexOf(QLatin1Char('\'')); apostrophe > 0) {
        if (w.endsWith(QLatin1StringView("n't")))
            return LexicalClass::verb;
        if (tables().pronouns.contains(w.left(apostrophe)))
            return LexicalClass::pronoun;
        w = w.left(apostrophe); // a possessive: the class of its owner
    }

    std::array<std::optional<int>, posCount> senses;
    int classes = 0;
    for (int pos = 0; pos < posCount; ++pos)
        if ((senses[pos] = m_data->senses(w, static_cast<Pos>(pos))))
            ++classes;
    static constexpr std::array<LexicalClass, posCount> asClass = {LexicalClass::noun, LexicalClass::verb,
                                                                   LexicalClass::adjective, LexicalClass::adverb};
    // Words unknown to WordNet are taken as nouns unless they end like a verb form. The length
    // test keeps words of up to four letters out of that guess.
    if (classes == 0)
        return w.size() > 4 && (w.endsWith(QLatin1StringView("ing")) || w.endsWith(QLatin1StringView("ed")))
                   ? LexicalClass::verb
                   : LexicalClass::noun;
    if (classes == 1)
        for (int pos = 0; pos < posCount; ++pos)
            if (senses[pos])
                return asClass[pos];

    // Several classes are possible: the neighbour decides where it can.
    const QString& before = around->previous;
    const bool canNoun = senses[noun].has_value();
    const bool canVerb = senses[verb].has_value();
    // "to" is left out because it more often introduces a verb: an ambiguous "run" is a noun after
    // "the" or "for", but a verb after "to".
    if (tables().determiners.contains(before) ||
        (tables().prepositions.contains(before) && before != QLatin1StringView("to")))
        return canNoun ? LexicalClass::noun : senses[adjective] ? LexicalClass::adjective : asClass[verb];
    if (canVerb && (tables().modalsBeforeVerb.contains(before) || tables().pronouns.contains(before)))
        return LexicalClass::verb;
    // A word that closes its clause after another word is most often that word's object.
    if (canNoun && around->endsClause && !before.isEmpty())
        return LexicalClass::noun;
    // Starts at noun even if that class is absent; the first class present then takes over. Only a
    // higher count displaces the current best, so a tie goes to the earlier class: noun 5 and verb
    // 9 give verb, 5 and 5 give noun.
    int best = noun;
    for (int pos = 0; pos < posCount; ++pos)
        if (senses[pos] && (!senses[best] || *senses[pos] > *senses[best]))
            best = pos;
    return asClass[best];
}

std::optional<NameType> WordTagger::nameType(QStringView text, qsizetype at) const
{
    const auto around = wordAt(text, at);
    // A name has to be capitalised in the text. The test needs the word as written, before it is
    // normalised.
    if (!around || !startsUpper(around->word))
        return std::nullopt;
    const QString w = normalised(around->word);
    // The list of first names goes first, so a word that is both a first name and a place is
    // answered as personal.
    if (m_data->firstNames.contains(w))
        return NameType::personal;
    auto it = m_data->lemmas.constFind(w);
    if (it == m_data->lemmas.constEnd())
        return std::nullopt;
    // Synsets come in order of frequency; the first proper-noun sense that is a place, a group or a person names it.
    for (const qint64 offset : it->nounSynsets) {
        const auto [file, first] = m_data->synset(offset);
        // Index keys are in lower case, so the synset's own first word shows whether the sense is
        // a proper noun. Common senses are passed over and the search goes on.
        if (!startsUpper(first))
            continue;
        if (file == 15)
            return NameType::place;
        if (file == 14)
            return NameType::organization;
        if (file == 18)
            return NameType::personal;
    }
    // Also reached when the word has proper-noun senses of other kinds only.
    return std::nullopt;
}

} // namespace tolva
