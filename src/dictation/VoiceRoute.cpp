#include "dictation/VoiceRoute.h"

#include <QHash>

#include <algorithm>

namespace tolva::VoiceRoute {
namespace {

constexpr double startPause = 0.35;
constexpr double cancelPause = 0.5;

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

const QStringList escapes{QStringLiteral("cancel"), QStringLiteral("undo")};
const QStringList leadFillers{QStringLiteral("okay"), QStringLiteral("ok"), QStringLiteral("please")};
const QStringList routeFillers{QStringLiteral("okay"), QStringLiteral("ok"), QStringLiteral("please"),
                               QStringLiteral("so")};
const QStringList sendVerbs{QStringLiteral("send"), QStringLiteral("pass")};
const QStringList collectVerbs{QStringLiteral("save"), QStringLiteral("add"), QStringLiteral("put")};
const QStringList preps{QStringLiteral("to"), QStringLiteral("into"), QStringLiteral("in"), QStringLiteral("for")};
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
    width = 1;
    return c.unicode();
}

QString foldWord(QStringView word)
{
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

/// The text between token i - 1 and token i.
QStringView gap(const QString& text, const std::vector<Token>& tokens, size_t i)
{
    const qsizetype from = i == 0 ? 0 : tokens[i - 1].end;
    const qsizetype to = i >= tokens.size() ? text.size() : tokens[i].start;
    return QStringView(text).mid(from, to - from);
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

bool slice(const Words& words, int at, const QStringList& part)
{
    if (at < 0 || at + part.size() > words.size())
        return false;
    for (qsizetype k = 0; k < part.size(); ++k) {
        if (words[at + k] != part[k])
            return false;
    }
    return true;
}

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
    if (found.size() > 1)
        return std::pair{Name{Name::Kind::ambiguous, found[0]->words.join(' ')}, i + static_cast<int>(longest)};
    return std::pair{Name{Name::Kind::unknown, words[i]}, i + 1};
}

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

int rank(const Parse& parse)
{
    switch (parse.name.kind) {
    case Name::Kind::known: return 3;
    case Name::Kind::ambiguous: return 2;
    case Name::Kind::unknown: return parse.lastPast ? 0 : 1;
    }
    return 0;
}

std::optional<Parse> parse(const Words& words, int a, const std::vector<AgentName>& names, bool fillers)
{
    if (fillers) {
        for (int k = 0; k < 2 && a < words.size() && routeFillers.contains(words[a]); ++k)
            ++a;
    }
    if (a >= words.size())
        return std::nullopt;
    std::vector<Parse> candidates;
    auto nameAt = [&](Verb verb, bool hadObject, int at) {
        if (auto found = name(words, at, names))
            candidates.push_back({verb, found->first, hadObject, false, found->second, at});
    };
    const QString& first = words[a];
    if (sendVerbs.contains(first) || collectVerbs.contains(first)) {
        const Verb verb = sendVerbs.contains(first) ? Verb::send : Verb::collect;
        for (const QStringList& object : objects) {
            if (!slice(words, a + 1, object))
                continue;
            int o = a + 1 + static_cast<int>(object.size());
            if (o < words.size() && words[o] == QLatin1String("over"))
                ++o;
            if (o < words.size() && preps.contains(words[o])) {
                if (o + 1 < words.size() && words[o + 1] == QLatin1String("the"))
                    nameAt(verb, !object.isEmpty(), o + 2);
                nameAt(verb, !object.isEmpty(), o + 1);
            }
        }
        if (a + 2 < words.size() && (words[a + 1] == QLatin1String("the") || words[a + 1] == QLatin1String("that")) &&
            (words[a + 2] == QLatin1String("last") || words[a + 2] == QLatin1String("previous")))
            candidates.push_back({verb, Name{Name::Kind::unknown, {}}, true, true, a + 3, 0});
    } else if (first == QLatin1String("this")) {
        int at = a + 1;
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
        if (rank(candidate) > rank(*best))
            best = &candidate;
    }
    return *best;
}

double pauseAfter(const Words& phrase, const std::vector<Word>& words)
{
    struct Entry {
        QString fold;
        size_t word;
    };
    std::vector<Entry> entries;
    for (size_t w = 0; w < words.size(); ++w) {
        for (const Token& token : tokens(words[w].text))
            entries.push_back({token.fold, w});
    }
    if (phrase.isEmpty())
        return 0;
    for (size_t start = 0; start + static_cast<size_t>(phrase.size()) <= entries.size(); ++start) {
        if (entries[start].word > 11)
            break;
        bool match = true;
        for (qsizetype k = 0; k < phrase.size() && match; ++k)
            match = entries[start + static_cast<size_t>(k)].fold == phrase[k];
        if (!match)
            continue;
        const size_t last = entries[start + static_cast<size_t>(phrase.size()) - 1].word;
        for (size_t next = last + 1; next < words.size(); ++next) {
            if (!tokens(words[next].text).empty())
                return words[next].start - words[last].end;
        }
        return 0;
    }
    return 0;
}

bool setApart(const QString& text, const std::vector<Token>& toks, const std::vector<Word>& words, int i, int e)
{
    if (e >= static_cast<int>(toks.size()))
        return true;
    const QStringView between = gap(text, toks, static_cast<size_t>(e));
    if (hasAny(between, u",.:;!?\u2013\u2014"))
        return true;
    if (between.contains(u'-') && std::any_of(between.begin(), between.end(), [](QChar c) { return c.isSpace(); }))
        return true;
    Words phrase;
    for (int k = i; k < e; ++k)
        phrase.append(toks[static_cast<size_t>(k)].fold);
    return pauseAfter(phrase, words) >= startPause;
}

QString capitalised(const QString& s)
{
    if (s.isEmpty())
        return s;
    qsizetype width = 1;
    codePointAt(s, 0, width);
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
    if (name.kind == Name::Kind::known)
        return fold(name.text).join(' ');
    return name.text;
}

/// The end of the phrase with a following "please" taken in, when nothing stands between them.
int withPlease(const QString& text, const std::vector<Token>& toks, const Words& folds, int end)
{
    if (end < folds.size() && folds[end] == QLatin1String("please") &&
        !hasAny(gap(text, toks, static_cast<size_t>(end)), u".!?,;:"))
        return end + 1;
    return end;
}

bool breaksWithin(const QString& text, const std::vector<Token>& toks, int from, int to)
{
    for (int k = from; k < to; ++k) {
        if (sentenceEnd(gap(text, toks, static_cast<size_t>(k))))
            return true;
    }
    return false;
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

QStringList fold(const QString& text) { return foldsOf(tokens(text)); }

Outcome decide(const QString& text, const std::vector<Word>& words, bool hasMarks, bool nowhereToPaste,
               const QStringList& agents, const QString& locale)
{
    const std::vector<Token> toks = tokens(text);
    if (!locale.toLower().startsWith(QLatin1String("en")) || toks.empty())
        return Outcome::none();
    const Words folds = foldsOf(toks);
    const int count = static_cast<int>(toks.size());
    const bool offPaste = hasMarks || nowhereToPaste;
    std::vector<AgentName> names;
    for (const QString& label : agents) {
        const QStringList labelWords = fold(label);
        if (!labelWords.isEmpty())
            names.push_back({label, labelWords});
    }
    std::optional<QString> nearMiss;
    auto NM = [&](const QString& why) {
        if (!nearMiss)
            nearMiss = why;
    };

    // A trailing escape word keeps the take.
    if (escapes.contains(folds.last())) {
        bool escape = count == 1 || sentenceEnd(gap(text, toks, toks.size() - 1));
        if (!escape) {
            std::vector<const Word*> spoken;
            for (const Word& word : words) {
                if (!tokens(word.text).empty())
                    spoken.push_back(&word);
            }
            if (spoken.size() >= 2 && fold(spoken.back()->text).last() == folds.last() &&
                spoken.back()->start - spoken[spoken.size() - 2]->end >= cancelPause)
                escape = true;
        }
        if (escape)
            return Outcome::cancel(trimmedRight(text.left(toks.back().start), u",;:-\u2013\u2014"));
    }

    // A command, or the last capture, as the whole take.
    if (!hasMarks) {
        Words rest = folds;
        for (int k = 0; k < 2 && !rest.isEmpty() && leadFillers.contains(rest.first()); ++k)
            rest.removeFirst();
        if (!rest.isEmpty() && rest.last() == QLatin1String("please"))
            rest.removeLast();
        if (auto command = commands().find(rest.join(' ')); command != commands().end())
            return Outcome::run(command.value());
        if (rest.size() > 4 && rest[0] == QLatin1String("send") && rest[4] == QLatin1String("to") &&
            std::any_of(lastCapturePhrases.begin(), lastCapturePhrases.end(),
                        [&](const QStringList& phrase) { return slice(rest, 1, phrase); })) {
            const Words who = rest.mid(5);
            std::optional<Outcome> found = exact(who, names);
            if (!found && !who.isEmpty() && who.first() == QLatin1String("the"))
                found = exact(who.mid(1), names);
            if (found)
                return *found;
            const bool prefix = std::any_of(names.begin(), names.end(),
                                            [&](const AgentName& agent) { return slice(who, 0, agent.words); });
            if (prefix)
                return Outcome::nearMiss(QStringLiteral("send last, not the whole take"));
            return Outcome::nearMiss(QStringLiteral("unknown name: ") + who.join(' '));
        }
    }

    struct Route {
        QString label;
        int at = 0;
    };
    std::optional<Route> startRoute;
    if (auto p = parse(folds, 0, names, true); p && !breaksWithin(text, toks, 1, p->end)) {
        const int f = withPlease(text, toks, folds, p->end);
        if (p->lastPast) {
            if (offPaste)
                NM(QStringLiteral("send last on a take with marks"));
        } else if (p->verb == Verb::collect) {
            NM(QStringLiteral("collection verb, no collection: ") + nameText(p->name));
        } else if (p->name.kind == Name::Kind::ambiguous) {
            NM(QStringLiteral("ambiguous: ") + p->name.text);
        } else if (p->name.kind == Name::Kind::unknown) {
            if (p->hadObject)
                NM(QStringLiteral("unknown name: ") + p->name.text);
        } else if (!offPaste) {
            NM(QStringLiteral("no marks"));
        } else if (setApart(text, toks, words, p->nameStart, f)) {
            startRoute = Route{p->name.text, f};
        } else {
            NM(QStringLiteral("start phrase without a break"));
        }
    }
    if (!startRoute) {
        if (auto addressed = name(folds, 0, names); addressed && addressed->first.kind == Name::Kind::known) {
            const QString after = text.mid(toks[static_cast<size_t>(addressed->second - 1)].end).trimmed();
            if (after.startsWith(QLatin1Char(':'))) {
                if (offPaste)
                    startRoute = Route{addressed->first.text, addressed->second};
                else
                    NM(QStringLiteral("no marks"));
            }
        }
    }

    std::vector<int> starts;
    for (const QStringView marks : {QStringView(u".!?"), QStringView(u".!?,;:")}) {
        for (int i = count - 1; i >= 1; --i) {
            if (hasAny(gap(text, toks, static_cast<size_t>(i)), marks)) {
                starts.push_back(i);
                break;
            }
        }
    }
    std::optional<Route> endRoute;
    for (int start : starts) {
        auto p = parse(folds, start, names, true);
        if (!p || breaksWithin(text, toks, start + 1, p->end))
            continue;
        if (withPlease(text, toks, folds, p->end) != count)
            continue;
        if (p->lastPast) {
            if (offPaste)
                NM(QStringLiteral("send last on a take with marks"));
            continue;
        }
        if (p->verb == Verb::collect) {
            NM(QStringLiteral("collection verb, no collection: ") + nameText(p->name));
            continue;
        }
        if (p->name.kind == Name::Kind::ambiguous) {
            NM(QStringLiteral("ambiguous: ") + p->name.text);
            continue;
        }
        if (p->name.kind == Name::Kind::unknown) {
            if (p->hadObject)
                NM(QStringLiteral("unknown name: ") + p->name.text);
            continue;
        }
        if (!offPaste) {
            NM(QStringLiteral("no marks"));
            continue;
        }
        endRoute = Route{p->name.text, start};
        break;
    }

    if (startRoute) {
        if (endRoute && endRoute->label != startRoute->label)
            return Outcome::nearMiss(QStringLiteral("two routes: %1, %2").arg(startRoute->label, endRoute->label));
        const Token& last = toks[static_cast<size_t>(startRoute->at - 1)];
        const QString message = capitalised(trimmedLeft(text.mid(last.end), u",:.;-\u2013\u2014").trimmed());
        return Outcome::send(startRoute->label, message, text.left(last.end));
    }
    if (endRoute) {
        const Token& first = toks[static_cast<size_t>(endRoute->at)];
        QString message = trimmedRight(text.left(first.start), u",;:-\u2013\u2014");
        if (!message.isEmpty() && text.mid(toks.back().end).contains(QLatin1Char('.')) &&
            !hasAny(message.right(1), u".!?"))
            message += QLatin1Char('.');
        return Outcome::send(endRoute->label, capitalised(message),
                             text.mid(first.start, toks.back().end - first.start));
    }
    if (nearMiss)
        return Outcome::nearMiss(*nearMiss);
    if (offPaste) {
        const int h = starts.empty() ? 0 : *std::max_element(starts.begin(), starts.end());
        for (int k = count - 1; k >= h + 1; --k) {
            auto p = parse(folds, k, names, false);
            if (p && p->end == count && p->name.kind == Name::Kind::known && p->verb == Verb::send && !p->lastPast)
                return Outcome::nearMiss(QStringLiteral("end phrase without a break"));
        }
    }
    return Outcome::none();
}

} // namespace tolva::VoiceRoute
