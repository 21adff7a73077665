/*
 * Decides from a take's cleaned text and word timings whether it is a command, a cancel, a message
 * for a named agent or none of these. decide() builds one Reading and runs the rules over it in a
 * fixed order: escape word, whole-take command, route at the start, route at the end. Phrases are
 * compared as folded tokens, while messages are cut from the original text through the tokens'
 * offsets. A near miss noted on the way is reported only when no route is found. Apart from
 * constant tables nothing is kept between calls.
 */
#include "dictation/VoiceRoute.h"

#include <QHash>

#include <algorithm>

namespace tolva::VoiceRoute {
namespace {

// Both limits are compared with the difference between one timed word's end and a later word's
// start, and a pause of exactly the limit counts.
constexpr double startPause = 0.35;
constexpr double cancelPause = 0.5;

// `start` and `end` are UTF-16 offsets into the original text, with `end` one past the token. They
// do not index `fold`, whose length can differ from the span.
struct Token {
    QString fold;
    qsizetype start = 0;
    qsizetype end = 0;
};

enum class Verb { send, collect };

struct Name {
    enum class Kind { known, ambiguous, unknown };
    Kind kind = Kind::unknown;
    QString text; ///< the label of a known name, else the words heard
};

// `end` is the index of the first token after the phrase, and `nameStart` that of the name's first
// token. With `lastPast` set, the phrase spoke of a last or previous capture; the name is then
// blank and `nameStart` stays 0.
struct Parse {
    Verb verb = Verb::send;
    Name name;
    bool hadObject = false;
    bool lastPast = false;
    int end = 0;
    int nameStart = 0;
};

struct AgentName {
    QString label;
    QStringList words;
};

using Words = QStringList;

/// A take's cleaned text as the route rules read it: its tokens and their folded words beside the timed words
/// heard, and the agents that can be named.
struct Reading {
    // The text and the timed words are borrowed from decide()'s arguments, so a Reading must not
    // outlive that call.
    const QString& text;
    const std::vector<Word>& words;
    std::vector<Token> tokens;
    Words folds;
    std::vector<AgentName> names;
    bool hasMarks = false;
    /// A take that would not simply paste: one with marks, or with nowhere to paste.
    bool offPaste = false;

    [[nodiscard]] int count() const { return static_cast<int>(tokens.size()); }
};

/// A route found at one end of the take: the agent's label, and the token where the phrase meets the message
/// (the first token after a start phrase, the first token of an end phrase).
struct Placed {
    QString label;
    int at = 0;
};

/// What a route phrase comes to, wherever it stands in the take.
struct Judgement {
    enum class Kind { route, nearMiss, none };
    Kind kind = Kind::none;
    QString text; ///< route: the agent's label; nearMiss: why it did not route
};

/// The first near miss noted while a take is read: the one reported when nothing routes.
struct FirstNearMiss {
    std::optional<QString> why;

    void note(const QString& reason)
    {
        // Later reasons are dropped, so the order in which the rules run decides which one is
        // reported.
        if (!why)
            why = reason;
    }
    void note(const Judgement& judgement)
    {
        if (judgement.kind == Judgement::Kind::nearMiss)
            note(judgement.text);
    }
};

// The words in these tables are compared with folded tokens, so entries must be lower-case,
// without accents and one token each.
const QStringList escapes{QStringLiteral("cancel"), QStringLiteral("undo")};
const QStringList leadFillers{QStringLiteral("okay"), QStringLiteral("ok"), QStringLiteral("please")};
const QStringList routeFillers{QStringLiteral("okay"), QStringLiteral("ok"), QStringLiteral("please"),
                               QStringLiteral("so")};
const QStringList sendVerbs{QStringLiteral("send"), QStringLiteral("pass")};
const QStringList collectVerbs{QStringLiteral("save"), QStringLiteral("add"), QStringLiteral("put")};
const QStringList preps{QStringLiteral("to"), QStringLiteral("into"), QStringLiteral("in"), QStringLiteral("for")};
// The empty entry lets "send to Ana" parse with no object. parse() records that difference in
// hadObject, and judge() treats an unknown name more leniently without one.
const std::vector<QStringList> objects{{QStringLiteral("this"), QStringLiteral("one")},
                                       {QStringLiteral("that"), QStringLiteral("one")},
                                       {QStringLiteral("this")},
                                       {QStringLiteral("that")},
                                       {QStringLiteral("it")},
                                       {}};
const std::vector<QStringList> lastCapturePhrases{
    {QStringLiteral("the"), QStringLiteral("last"), QStringLiteral("one")},
    {QStringLiteral("the"), QStringLiteral("last"), QStringLiteral("capture")},
    {QStringLiteral("that"), QStringLiteral("last"), QStringLiteral("one")},
    {QStringLiteral("the"), QStringLiteral("previous"), QStringLiteral("one")}};

// Keys are looked up as folded words joined by single spaces, so a new key must be written that
// way. The table is built on first use.
const QHash<QString, Command>& commands()
{
    static const QHash<QString, Command> table{
        {QStringLiteral("hide the lumo"), Command::hideLumo},
        {QStringLiteral("hide lumo"), Command::hideLumo},
        {QStringLiteral("show the lumo"), Command::showLumo},
        {QStringLiteral("show lumo"), Command::showLumo},
        {QStringLiteral("open tolva"), Command::openTolva},
        {QStringLiteral("open captures"), Command::openCaptures},
        {QStringLiteral("open the captures"), Command::openCaptures},
        {QStringLiteral("open agents"), Command::openAgents},
        {QStringLiteral("open the agents"), Command::openAgents},
        {QStringLiteral("open shape"), Command::openShape},
        {QStringLiteral("open the shape page"), Command::openShape},
        {QStringLiteral("open the dictionary"), Command::openDictionary},
        {QStringLiteral("open dictionary"), Command::openDictionary},
        {QStringLiteral("open settings"), Command::openSettings},
        {QStringLiteral("open the settings"), Command::openSettings},
        {QStringLiteral("copy the connect line"), Command::copyConnectLine},
        {QStringLiteral("copy connect line"), Command::copyConnectLine},
        {QStringLiteral("check for updates"), Command::checkForUpdates},
        {QStringLiteral("send feedback"), Command::sendFeedback},
    };
    return table;
}

char32_t codePointAt(const QString& text, qsizetype i, qsizetype& width)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        width = 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    // A lone surrogate is returned as it is with width 1, so the loops that add the width always
    // move forward.
    width = 1;
    return c.unicode();
}

QString foldWord(QStringView word)
{
    // Decomposing splits an accented letter into its base and a mark, and the loop below drops the
    // mark. With the curly apostrophe made straight, "José’s" folds to "jose's", so spelling
    // variants compare equal.
    QString folded = word.toString().toLower().normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(folded.size());
    for (QChar c : folded) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        out += c == QChar(0x2019) ? QChar(u'\'') : c;
    }
    return out;
}

// Cuts the text into runs of letters and digits: "Don't stop-it." gives "don't", "stop" and "it".
// Punctuation is not in any token; rules that need it look at the text between tokens through
// gap().
std::vector<Token> tokens(const QString& text)
{
    std::vector<Token> out;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype width = 1;
        if (!QChar::isLetterOrNumber(codePointAt(text, i, width))) {
            i += width;
            continue;
        }
        const qsizetype start = i;
        while (i < text.size()) {
            const char32_t c = codePointAt(text, i, width);
            if (QChar::isLetterOrNumber(c)) {
                i += width;
                continue;
            }
            // An apostrophe keeps a contraction whole only when a letter follows it.
            if ((c == u'\'' || c == 0x2019) && i + 1 < text.size()) {
                qsizetype next = 1;
                if (QChar::isLetter(codePointAt(text, i + 1, next))) {
                    // Only the apostrophe is stepped over here; the letter after it is read on the
                    // next round, where its own width is taken into account.
                    i += 1;
                    continue;
                }
            }
            break;
        }
        out.push_back({foldWord(QStringView(text).mid(start, i - start)), start, i});
    }
    return out;
}

Words foldsOf(const std::vector<Token>& tokens)
{
    Words out;
    for (const Token& token : tokens)
        out.append(token.fold);
    return out;
}

bool hasAny(QStringView text, QStringView chars)
{
    for (QChar c : text) {
        if (chars.contains(c))
            return true;
    }
    return false;
}

bool sentenceEnd(QStringView text) { return hasAny(text, u".!?"); }

/// The text between token i - 1 and token i.
QStringView gap(const Reading& take, size_t i)
{
    // Index 0 gives the text before the first token, and an index at or past the count gives what
    // follows the last one, so callers need no special case at either end.
    const qsizetype from = i == 0 ? 0 : take.tokens[i - 1].end;
    const qsizetype to = i >= take.tokens.size() ? take.text.size() : take.tokens[i].start;
    return QStringView(take.text).mid(from, to - from);
}

bool slice(const Words& words, int at, const QStringList& part)
{
    // An empty `part` matches at every position up to the end of the list. The empty entry in
    // `objects` relies on this.
    if (at < 0 || at + part.size() > words.size())
        return false;
    for (qsizetype k = 0; k < part.size(); ++k) {
        if (words[at + k] != part[k])
            return false;
    }
    return true;
}

// Finds the agent whose words start at token i, preferring the longest name. With agents "Ana" and
// "Ana Bot", the words "ana bot" give "Ana Bot" and an end of i + 2. The result is empty only when
// i is past the last word; otherwise an unmatched word comes back as an unknown name.
std::optional<std::pair<Name, int>> name(const Words& words, int i, const std::vector<AgentName>& names)
{
    if (i >= words.size())
        return std::nullopt;
    qsizetype longest = 0;
    std::vector<const AgentName*> found;
    for (const AgentName& agent : names) {
        if (!slice(words, i, agent.words))
            continue;
        if (agent.words.size() > longest) {
            longest = agent.words.size();
            found.clear();
        }
        if (agent.words.size() == longest)
            found.push_back(&agent);
    }
    if (found.size() == 1)
        return std::pair{Name{Name::Kind::known, found[0]->label}, i + static_cast<int>(longest)};
    // Several labels can fold to the same words. They all matched here with the same length, so
    // the first one's words stand for all of them.
    if (found.size() > 1)
        return std::pair{Name{Name::Kind::ambiguous, found[0]->words.join(' ')}, i + static_cast<int>(longest)};
    return std::pair{Name{Name::Kind::unknown, words[i]}, i + 1};
}

// Unlike name(), this requires the whole list to equal an agent's words, with nothing left over.
std::optional<Outcome> exact(const Words& words, const std::vector<AgentName>& names)
{
    std::vector<const AgentName*> found;
    for (const AgentName& agent : names) {
        if (agent.words == words)
            found.push_back(&agent);
    }
    if (found.size() == 1)
        return Outcome::sendLast(found[0]->label);
    if (found.size() > 1)
        return Outcome::nearMiss(QStringLiteral("ambiguous: ") + words.join(' '));
    return std::nullopt;
}

// Orders the readings of one phrase: a known agent beats an ambiguous one, which beats an unknown
// word, and a "last capture" reading comes last.
int rank(const Parse& parse)
{
    switch (parse.name.kind) {
    case Name::Kind::known: return 3;
    case Name::Kind::ambiguous: return 2;
    case Name::Kind::unknown: return parse.lastPast ? 0 : 1;
    }
    return 0;
}

// Gathers the possible readings of a phrase that begins at token `from` and returns the best by
// rank(). For "send it to the reviewer" with an agent "Reviewer", skipping "the" gives a known
// name ending at 5, while keeping it gives the unknown word "the"; the known one wins.
std::optional<Parse> parse(const Words& words, int from, const std::vector<AgentName>& names, bool fillers)
{
    if (fillers) {
        // At most two fillers are skipped, so "okay so send it to Ana" is read from "send". The
        // caller's own start index is not changed.
        for (int k = 0; k < 2 && from < words.size() && routeFillers.contains(words[from]); ++k)
            ++from;
    }
    if (from >= words.size())
        return std::nullopt;
    std::vector<Parse> candidates;
    auto nameAt = [&](Verb verb, bool hadObject, int at) {
        // When the phrase stops right after the preposition, name() finds nothing and no candidate
        // is added, so "send it to" alone does not parse.
        if (auto found = name(words, at, names))
            candidates.push_back({verb, found->first, hadObject, false, found->second, at});
    };
    const QString& first = words[from];
    if (sendVerbs.contains(first) || collectVerbs.contains(first)) {
        const Verb verb = sendVerbs.contains(first) ? Verb::send : Verb::collect;
        for (const QStringList& object : objects) {
            if (!slice(words, from + 1, object))
                continue;
            int next = from + 1 + static_cast<int>(object.size());
            if (next < words.size() && words[next] == QLatin1String("over"))
                ++next;
            if (next < words.size() && preps.contains(words[next])) {
                // Both readings are tried, since an agent's own name may begin with "the". The one
                // without it goes in first: among unknown names of equal rank the first wins, so
                // "send it to the Bob" reports "bob" and not "the".
                if (next + 1 < words.size() && words[next + 1] == QLatin1String("the"))
                    nameAt(verb, !object.isEmpty(), next + 2);
                nameAt(verb, !object.isEmpty(), next + 1);
            }
        }
        // "send the last" or "add that previous" is recorded without reading on, so `end` covers
        // just the verb and these two words.
        if (from + 2 < words.size() &&
            (words[from + 1] == QLatin1String("the") || words[from + 1] == QLatin1String("that")) &&
            (words[from + 2] == QLatin1String("last") || words[from + 2] == QLatin1String("previous")))
            candidates.push_back({verb, Name{Name::Kind::unknown, {}}, true, true, from + 3, 0});
    } else if (first == QLatin1String("this")) {
        // Handles "this is for Ana" and "this one is for Ana". There is no verb to look up, so
        // they count as a send with an object.
        int at = from + 1;
        if (at < words.size() && words[at] == QLatin1String("one"))
            ++at;
        if (slice(words, at, {QStringLiteral("is"), QStringLiteral("for")})) {
            const int after = at + 2;
            if (after < words.size() && words[after] == QLatin1String("the"))
                nameAt(Verb::send, true, after + 1);
            nameAt(Verb::send, true, after);
        }
    }
    if (candidates.empty())
        return std::nullopt;
    const Parse* best = &candidates.front();
    for (const Parse& candidate : candidates) {
        // The comparison is strict, so equal ranks keep the candidate added first.
        if (rank(candidate) > rank(*best))
            best = &candidate;
    }
    return *best;
}

// Measures the silence after a phrase by finding it again among the timed words. If "ana" ends at
// 1.2 and the next spoken word starts at 1.6, the result is about 0.4. It is 0 when the phrase is
// empty, is not found or has nothing spoken after it, which means no pause can be claimed.
double pauseAfter(const Words& phrase, const std::vector<Word>& words)
{
    struct Entry {
        QString fold;
        size_t word;
    };
    std::vector<Entry> entries;
    for (size_t w = 0; w < words.size(); ++w) {
        // One timed word may hold several tokens or none, so each token remembers the word it came
        // from.
        for (const Token& token : tokens(words[w].text))
            entries.push_back({token.fold, w});
    }
    if (phrase.isEmpty())
        return 0;
    for (size_t start = 0; start + static_cast<size_t>(phrase.size()) <= entries.size(); ++start) {
        // Only a match that begins within the first twelve timed words counts, which keeps the
        // search near the opening of the take.
        if (entries[start].word > 11)
            break;
        bool match = true;
        for (qsizetype k = 0; k < phrase.size() && match; ++k)
            match = entries[start + static_cast<size_t>(k)].fold == phrase[k];
        if (!match)
            continue;
        const size_t last = entries[start + static_cast<size_t>(phrase.size()) - 1].word;
        for (size_t next = last + 1; next < words.size(); ++next) {
            // Timed words without a letter or digit are passed over, so the pause runs to the next
            // word actually spoken.
            if (!tokens(words[next].text).empty())
                return words[next].start - words[last].end;
        }
        return 0;
    }
    return 0;
}

/// Whether the phrase of tokens [from, to) is set apart from what follows: by punctuation, a spaced dash or a
/// pause.
bool setApart(const Reading& take, int from, int to)
{
    // With nothing after the phrase there is nothing to be set apart from.
    if (to >= take.count())
        return true;
    const QStringView between = gap(take, static_cast<size_t>(to));
    if (hasAny(between, u",.:;!?\u2013\u2014"))
        return true;
    // A plain hyphen counts only with a space in the same gap: "Ana - check" breaks, "Ana-check"
    // does not.
    if (between.contains(u'-') && std::any_of(between.begin(), between.end(), [](QChar c) { return c.isSpace(); }))
        return true;
    // The timings are consulted last, when the punctuation shows no break. routeAtStart() passes
    // the name's first token as `from`, so the name is what gets looked up, not the whole phrase.
    return pauseAfter(take.folds.mid(from, to - from), take.words) >= startPause;
}

QString capitalised(const QString& s)
{
    if (s.isEmpty())
        return s;
    qsizetype width = 1;
    codePointAt(s, 0, width);
    // Only the first code point is raised, taken whole even when it is a surrogate pair; the rest
    // keeps its case.
    return s.left(width).toUpper() + s.mid(width);
}

QString trimmedRight(QString s, QStringView chars)
{
    while (!s.isEmpty() && (s.back().isSpace() || chars.contains(s.back())))
        s.chop(1);
    return s;
}

QString trimmedLeft(QString s, QStringView chars)
{
    qsizetype from = 0;
    while (from < s.size() && (s.at(from).isSpace() || chars.contains(s.at(from))))
        ++from;
    return s.mid(from);
}

QString nameText(const Name& name)
{
    // A known name holds the agent's label, so it is folded here to read like the heard words that
    // the other kinds hold.
    if (name.kind == Name::Kind::known)
        return fold(name.text).join(' ');
    return name.text;
}

/// The end of the phrase with a following "please" taken in, when nothing stands between them.
int withPlease(const Reading& take, int end)
{
    if (end < take.folds.size() && take.folds[end] == QLatin1String("please") &&
        !hasAny(gap(take, static_cast<size_t>(end)), u".!?,;:"))
        return end + 1;
    return end;
}

bool breaksWithin(const Reading& take, int from, int to)
{
    // The gap at k lies before token k. Callers therefore start one past the phrase's first token,
    // or the sentence end that introduces the phrase would count as a break inside it.
    for (int k = from; k < to; ++k) {
        if (sentenceEnd(gap(take, static_cast<size_t>(k))))
            return true;
    }
    return false;
}

Reading read(const QString& text, const std::vector<Word>& words, const QStringList& agents, bool hasMarks,
             bool nowhereToPaste)
{
    Reading take{text, words, tokens(text), {}, {}, hasMarks, hasMarks || nowhereToPaste};
    take.folds = foldsOf(take.tokens);
    for (const QString& label : agents) {
        const QStringList labelWords = fold(label);
        // A label without letters or digits folds to no words. Kept, it would match at every
        // position, so it is dropped here.
        if (!labelWords.isEmpty())
            take.names.push_back({label, labelWords});
    }
    return take;
}

/// The take kept with its escape word dropped, when it ends in one set apart by a sentence end or a pause.
std::optional<Outcome> escaped(const Reading& take)
{
    // last() needs at least one token; decide() has already returned for a take without any.
    if (!escapes.contains(take.folds.last()))
        return std::nullopt;
    // A comma is not enough: the escape word must be the whole take or follow ".", "!" or "?".
    // "Buy milk. Cancel" qualifies and keeps "Buy milk.".
    bool escape = take.count() == 1 || sentenceEnd(gap(take, take.tokens.size() - 1));
    if (!escape) {
        std::vector<const Word*> spoken;
        for (const Word& word : take.words) {
            if (!tokens(word.text).empty())
                spoken.push_back(&word);
        }
        // The last timed word must itself end in the escape word before its timing is trusted,
        // since the cleaned text and the timed words are separate inputs.
        if (spoken.size() >= 2 && fold(spoken.back()->text).last() == take.folds.last() &&
            spoken.back()->start - spoken[spoken.size() - 2]->end >= cancelPause)
            escape = true;
    }
    if (!escape)
        return std::nullopt;
    // The full stop is not among the trimmed marks, so the kept text retains its own ending. A
    // lone escape word leaves an empty text.
    return Outcome::cancel(trimmedRight(take.text.left(take.tokens.back().start), u",;:-\u2013\u2014"));
}

/// A command, or the last capture sent to an agent, spoken as the whole take.
std::optional<Outcome> wholeTake(const Reading& take)
{
    // Works on a copy with the courtesies removed, so "Okay, please open settings" is looked up as
    // "open settings". The match must then cover everything that is left.
    Words rest = take.folds;
    for (int k = 0; k < 2 && !rest.isEmpty() && leadFillers.contains(rest.first()); ++k)
        rest.removeFirst();
    if (!rest.isEmpty() && rest.last() == QLatin1String("please"))
        rest.removeLast();
    if (auto command = commands().find(rest.join(' ')); command != commands().end())
        return Outcome::run(command.value());
    // The size test comes first because it protects the indexing after it. The expected form is
    // "send", a three-word phrase, "to" and then the name from index 5: "send the last one to Ana"
    // leaves "ana".
    if (rest.size() <= 4 || rest[0] != QLatin1String("send") || rest[4] != QLatin1String("to") ||
        std::none_of(lastCapturePhrases.begin(), lastCapturePhrases.end(),
                     [&](const QStringList& phrase) { return slice(rest, 1, phrase); }))
        return std::nullopt;
    const Words who = rest.mid(5);
    std::optional<Outcome> found = exact(who, take.names);
    // "the" is dropped only after the full wording failed, so an agent whose name starts with it
    // is found first.
    if (!found && !who.isEmpty() && who.first() == QLatin1String("the"))
        found = exact(who.mid(1), take.names);
    if (found)
        return found;
    // When an agent's name opens the remaining words but more follows, as in "to Ana and thanks",
    // the take is not a bare send, and the reason says so.
    const bool prefix = std::any_of(take.names.begin(), take.names.end(),
                                    [&](const AgentName& agent) { return slice(who, 0, agent.words); });
    if (prefix)
        return Outcome::nearMiss(QStringLiteral("send last, not the whole take"));
    return Outcome::nearMiss(QStringLiteral("unknown name: ") + who.join(' '));
}

/// The one judgement of a route phrase, at the start of a take or at its end.
Judgement judge(const Parse& phrase, bool offPaste)
{
    const auto nearMiss = [](QString why) { return Judgement{Judgement::Kind::nearMiss, std::move(why)}; };
    // This comes before the name is looked at, because such a phrase carries a blank one.
    if (phrase.lastPast)
        return offPaste ? nearMiss(QStringLiteral("send last on a take with marks")) : Judgement{};
    // A collection verb does not route even when the name is a known agent; it ends as a near miss
    // that names what was heard.
    if (phrase.verb == Verb::collect)
        return nearMiss(QStringLiteral("collection verb, no collection: ") + nameText(phrase.name));
    switch (phrase.name.kind) {
    case Name::Kind::ambiguous: return nearMiss(QStringLiteral("ambiguous: ") + phrase.name.text);
    case Name::Kind::unknown:
        // Without "it" or "this" before it, an unknown word after "to" is only words.
        return phrase.hadObject ? nearMiss(QStringLiteral("unknown name: ") + phrase.name.text) : Judgement{};
    case Name::Kind::known: break;
    }
    // A known agent is still not sent to when the take would simply paste; the phrase is noted as
    // a near miss instead.
    if (!offPaste)
        return nearMiss(QStringLiteral("no marks"));
    return {Judgement::Kind::route, phrase.name.text};
}

/// A route phrase that opens the take and is set apart from the message, or an agent addressed by name and a
/// colon.
std::optional<Placed> routeAtStart(const Reading& take, FirstNearMiss& nearMiss)
{
    // Reads "Send it to Ana, check the header." as a phrase of tokens 0 to 3 with the message from
    // token 4. A sentence end inside the phrase rules it out.
    if (auto phrase = parse(take.folds, 0, take.names, true); phrase && !breaksWithin(take, 1, phrase->end)) {
        const Judgement judgement = judge(*phrase, take.offPaste);
        const int end = withPlease(take, phrase->end);
        // A route must also be set apart from the message. "Send it to Ana check the header",
        // spoken without a pause, is only noted, as those words may be ordinary text.
        if (judgement.kind == Judgement::Kind::route && setApart(take, phrase->nameStart, end))
            return Placed{judgement.text, end};
        if (judgement.kind == Judgement::Kind::route)
            nearMiss.note(QStringLiteral("start phrase without a break"));
        else
            nearMiss.note(judgement);
    }
    // The "Ana: check the header" form is tried even when the verb phrase above left a near miss,
    // and it can still route.
    auto addressed = name(take.folds, 0, take.names);
    if (!addressed || addressed->first.kind != Name::Kind::known)
        return std::nullopt;
    const int end = addressed->second;
    // Spaces before the colon are allowed. `end` is at least 1, because a known name has one word
    // or more.
    const QString after = take.text.mid(take.tokens[static_cast<size_t>(end - 1)].end).trimmed();
    if (!after.startsWith(QLatin1Char(':')))
        return std::nullopt;
    if (take.offPaste)
        return Placed{addressed->first.text, end};
    nearMiss.note(QStringLiteral("no marks"));
    return std::nullopt;
}

/// Where an end phrase may begin: the token after the last sentence end, then the one after the last break of any
/// kind.
std::vector<int> endPhraseStarts(const Reading& take)
{
    std::vector<int> starts;
    // Each pass adds at most one start, and no break at all leaves the list empty. In "Fix it.
    // Okay, send it to Ana" the passes give "okay" and then "send"; the first already parses
    // because fillers are skipped. Both passes may give the same token.
    for (const QStringView marks : {QStringView(u".!?"), QStringView(u".!?,;:")}) {
        for (int i = take.count() - 1; i >= 1; --i) {
            if (hasAny(gap(take, static_cast<size_t>(i)), marks)) {
                starts.push_back(i);
                break;
            }
        }
    }
    return starts;
}

/// A route phrase that closes the take after a break.
std::optional<Placed> routeAtEnd(const Reading& take, const std::vector<int>& starts, FirstNearMiss& nearMiss)
{
    for (const int start : starts) {
        auto phrase = parse(take.folds, start, take.names, true);
        // The phrase must be unbroken and reach the last token, with a closing "please" allowed.
        // Words after the name therefore rule it out as an end route.
        if (!phrase || breaksWithin(take, start + 1, phrase->end) || withPlease(take, phrase->end) != take.count())
            continue;
        const Judgement judgement = judge(*phrase, take.offPaste);
        if (judgement.kind == Judgement::Kind::route)
            return Placed{judgement.text, start};
        nearMiss.note(judgement);
    }
    return std::nullopt;
}

/// A known agent sent to at the very end of the take, with no break before the phrase.
bool endPhraseWithoutBreak(const Reading& take, const std::vector<int>& starts)
{
    // A phrase that starts right at the last break was already tried by routeAtEnd(), so the
    // search covers only later tokens. Without any break it stops at token 1, since token 0
    // belongs to the start rule.
    const int lastBreak = starts.empty() ? 0 : *std::max_element(starts.begin(), starts.end());
    for (int start = take.count() - 1; start >= lastBreak + 1; --start) {
        // Fillers are off because the loop itself tries each token as the verb.
        auto phrase = parse(take.folds, start, take.names, false);
        if (phrase && phrase->end == take.count() && phrase->name.kind == Name::Kind::known &&
            phrase->verb == Verb::send && !phrase->lastPast)
            return true;
    }
    return false;
}

/// The send of a route spoken at the start: the message is what follows the phrase.
Outcome sentFromStart(const Reading& take, const Placed& route)
{
    const Token& last = take.tokens[static_cast<size_t>(route.at - 1)];
    // "Send it to Ana, check the header." sends "Check the header." and reports "Send it to Ana"
    // as the phrase. A "please" taken into the phrase is left out of the message.
    const QString message = capitalised(trimmedLeft(take.text.mid(last.end), u",:.;-\u2013\u2014").trimmed());
    return Outcome::send(route.label, message, take.text.left(last.end));
}

/// The send of a route spoken at the end: the message is what precedes the phrase, keeping its closing full stop.
Outcome sentFromEnd(const Reading& take, const Placed& route)
{
    const Token& first = take.tokens[static_cast<size_t>(route.at)];
    QString message = trimmedRight(take.text.left(first.start), u",;:-\u2013\u2014");
    // The full stop that closed the spoken phrase is moved to the message when the message has no
    // sentence end of its own: "Fix the header, send it to Ana." sends "Fix the header." An empty
    // message is left empty.
    if (!message.isEmpty() && take.text.mid(take.tokens.back().end).contains(QLatin1Char('.')) &&
        !hasAny(message.right(1), u".!?"))
        message += QLatin1Char('.');
    return Outcome::send(route.label, capitalised(message),
                         take.text.mid(first.start, take.tokens.back().end - first.start));
}

} // namespace

QString rawValue(Command command)
{
    switch (command) {
    case Command::hideLumo: return QStringLiteral("hideLumo");
    case Command::showLumo: return QStringLiteral("showLumo");
    case Command::openTolva: return QStringLiteral("openTolva");
    case Command::openCaptures: return QStringLiteral("openCaptures");
    case Command::openAgents: return QStringLiteral("openAgents");
    case Command::openDictionary: return QStringLiteral("openDictionary");
    case Command::openShape: return QStringLiteral("openShape");
    case Command::openSettings: return QStringLiteral("openSettings");
    case Command::copyConnectLine: return QStringLiteral("copyConnectLine");
    case Command::checkForUpdates: return QStringLiteral("checkForUpdates");
    case Command::sendFeedback: return QStringLiteral("sendFeedback");
    }
    return {};
}

// Agent labels and spoken text pass through this same folding, which is what makes them
// comparable.
QStringList fold(const QString& text) { return foldsOf(tokens(text)); }

// The order of the steps is part of the rules: an earlier one that gives an outcome ends the
// decision, and later ones are not asked.
Outcome decide(const QString& text, const std::vector<Word>& words, bool hasMarks, bool nowhereToPaste,
               const QStringList& agents, const QString& locale)
{
    const Reading take = read(text, words, agents, hasMarks, nowhereToPaste);
    // The phrases are English, so other locales get no outcome. The test is on the prefix, so "en"
    // and "en-GB" both pass.
    if (!locale.toLower().startsWith(QLatin1String("en")) || take.tokens.empty())
        return Outcome::none();
    if (auto cancel = escaped(take))
        return *cancel;
    // A take with marks skips the whole-take commands, so its words go on to the route rules.
    if (!hasMarks) {
        if (auto whole = wholeTake(take))
            return *whole;
    }
    FirstNearMiss nearMiss;
    // The start is read before the end, so a near miss there is the one kept if both ends have
    // one.
    const std::optional<Placed> atStart = routeAtStart(take, nearMiss);
    const std::vector<int> starts = endPhraseStarts(take);
    const std::optional<Placed> atEnd = routeAtEnd(take, starts, nearMiss);
    if (atStart) {
        // Two different agents cancel each other out, and neither gets the message. If both ends
        // name the same agent, the route at the start is used.
        if (atEnd && atEnd->label != atStart->label)
            return Outcome::nearMiss(QStringLiteral("two routes: %1, %2").arg(atStart->label, atEnd->label));
        return sentFromStart(take, *atStart);
    }
    if (atEnd)
        return sentFromEnd(take, *atEnd);
    if (nearMiss.why)
        return Outcome::nearMiss(*nearMiss.why);
    // Checked last, so it does not hide a more specific reason. "Fix the header send it to Ana"
    // ends here when the take has marks or nowhere to paste.
    if (take.offPaste && endPhraseWithoutBreak(take, starts))
        return Outcome::nearMiss(QStringLiteral("end phrase without a break"));
    return Outcome::none();
}

} // namespace tolva::VoiceRoute
