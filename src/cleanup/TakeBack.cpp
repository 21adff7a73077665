/*
 * Finds a spoken take-back such as "at five, no, six" and returns the text without the cue and the
 * words it takes back. fireOnce builds a Pass, whose run scans the tokens for a cue and hands it
 * to tryAt, which tries a restart, a swap after a repeated word, a direct swap and a noun swap, in
 * that order. Both swaps by kind ask standsIn whether the rest of the clause still fits. The first
 * rule to pass ends in cut, which joins the two halves with mend. Token indices and offsets refer
 * to the one unchanged input.
 */
#include "cleanup/TakeBack.h"

#include "base/Text.h"
#include "cleanup/TakeBackWords.h"
#include "dictionary/TextPieces.h"
#include "dictionary/WordTagger.h"

#include <QHash>

namespace tolva::TakeBack {
using namespace TextPieces;

namespace {

/// One repair pass: the text, its tokens, and the word classes asked so far.
class Pass {
public:
    // The view is kept, not the characters, so the caller's text must outlive the Pass.
    explicit Pass(QStringView text) : m_text(text), m_t(words(text)) {}

    [[nodiscard]] std::optional<std::pair<QString, TakeBackFire>> run();
    [[nodiscard]] bool standsIn(qsizetype from, int count, const QString& kind, qsizetype xFirst, qsizetype s);

private:
    // Token indices around one cue, with exclusive ends: the cue is [z, cueEnd) and the words
    // before it end at e, which is below z when interjections stand between. In "at five, uh, no,
    // six" e is 2, z is 3 and cueEnd is 4, the index of the first repair word.
    struct Spot {
        qsizetype z = 0;
        qsizetype cueEnd = 0;
        qsizetype e = 0;
        QString phrase;
    };

    [[nodiscard]] qsizetype n() const { return static_cast<qsizetype>(m_t.size()); }
    [[nodiscard]] const W& a0(const Spot& s) const { return m_t[s.cueEnd]; }
    [[nodiscard]] std::vector<W> range(qsizetype from, qsizetype to) const
    {
        return {m_t.begin() + from, m_t.begin() + to};
    }
    [[nodiscard]] QStringView rest(qsizetype i) const { return trimSpacesAndTabs(m_text.mid(m_t[i].end())); }
    [[nodiscard]] bool endsClause(qsizetype i) const
    {
        const QStringView after = rest(i);
        return after.isEmpty() || isClauseMark(after.front());
    }
    // An empty answer is cached as well, so the tagger is asked about each token at most once per
    // Pass. Such a token is neither verb nor noun.
    [[nodiscard]] std::optional<LexicalClass> tag(qsizetype i)
    {
        if (auto it = m_tags.constFind(i); it != m_tags.constEnd())
            return *it;
        const auto found = WordTagger::shared().lexicalClass(m_text, m_t[i].start);
        m_tags.insert(i, found);
        return found;
    }
    [[nodiscard]] bool isVerb(qsizetype i) { return tag(i) == LexicalClass::verb; }
    [[nodiscard]] bool isNoun(qsizetype i) { return tag(i) == LexicalClass::noun; }
    // Looks only at the text between the last word taken back and the interjections or cue. A dash
    // or bracket there fails it, as neither is in the sets tryAt passes.
    [[nodiscard]] bool gapIsEmpty(qsizetype lastX, const Spot& s, QStringView trimmed) const
    {
        QStringView gap = m_text.mid(m_t[lastX].end(), m_t[s.e].start - m_t[lastX].end());
        return std::all_of(gap.begin(), gap.end(), [&](QChar c) { return trimmed.contains(c); });
    }

    [[nodiscard]] std::optional<std::pair<QString, TakeBackFire>> tryAt(const Spot& s);
    [[nodiscard]] bool answersQuestion(const Spot& s, qsizetype sentence);
    [[nodiscard]] bool placeCorrection(const Spot& s);
    [[nodiscard]] std::pair<QString, TakeBackFire> cut(const Spot& s, qsizetype from, const QString& rule,
                                                       const std::vector<W>& swapped) const;

    QStringView m_text;
    std::vector<W> m_t;
    QHash<qsizetype, std::optional<LexicalClass>> m_tags;
};

std::optional<std::pair<QString, TakeBackFire>> Pass::run()
{
    qsizetype z = 0;
    while (z < n()) {
        const QStringList* cue = nullptr;
        for (const QStringList& candidate : cueList()) {
            const auto len = candidate.size();
            if (z + len > n())
                continue;
            bool all = true;
            for (qsizetype i = 0; i < len && all; ++i)
                all = m_t[z + i].lower == candidate[i];
            if (all) {
                cue = &candidate;
                break;
            }
        }
        if (!cue) {
            ++z;
            continue;
        }
        Spot spot{z, z + cue->size(), z, cue->join(QLatin1Char(' '))};
        while (spot.e > 0 && tables().interjections.contains(m_t[spot.e - 1].lower))
            --spot.e;
        if (auto fired = tryAt(spot))
            return fired;
        z = spot.cueEnd; // a refused cue is not read again as a shorter one
    }
    return std::nullopt;
}

bool Pass::placeCorrection(const Spot& s)
{
    const qsizetype e = s.e;
    if (e < 2 || !tables().placeWords.contains(m_t[e - 2].lower))
        return false;
    const auto& tagger = WordTagger::shared();
    const auto type = tagger.nameType(m_text, a0(s).start);
    if (type == NameType::personal)
        return false;
    if (type == NameType::place || type == NameType::organization)
        return true;
    // Read as repaired: the name in the place of the last word before the cue.
    const qsizetype lastStart = m_t[e - 1].start;
    // The text left of lastStart is unchanged, so the same offset finds the new name in the
    // rebuilt string, where the preposition now stands right before it.
    const QString repaired = m_text.left(lastStart).toString() + m_text.mid(a0(s).start).toString();
    const auto reread = tagger.nameType(repaired, lastStart);
    return reread == NameType::place || reread == NameType::organization;
}

// Tells whether the sentence before the cue is a real question, so that "no, six" answers it
// instead of repairing it. Only a word at a clause start can decide: the first one, one after a
// lead-in such as "so", or one after a comma, semicolon or colon. "Is it five? No, six" is settled
// at once by "is".
bool Pass::answersQuestion(const Spot& s, qsizetype sentence)
{
    bool atStart = true;
    for (qsizetype i = sentence; i <= s.e - 2; ++i) {
        const QString& cur = m_t[i].lower;
        bool nextAtStart = false;
        if (atStart) {
            const QString next = i + 1 < n() ? m_t[i + 1].lower : QString();
            if (tables().questionLeadIns.contains(cur)) {
                nextAtStart = true;
            } else if ((cur == QLatin1StringView("how") || cur == QLatin1StringView("what")) &&
                       (next == QLatin1StringView("about") || next == QLatin1StringView("if"))) {
                // "How about five? No, six" revises a suggestion, so the repair stays possible.
                return false;
            } else if (tables().questionWords.contains(cur) || tables().beOpeners.contains(cur)) {
                return true;
            } else if (tables().auxOpeners.contains(cur)) {
                // An auxiliary asks only if a subject follows. "May 5" and "May the 5th" are
                // dates, "do it" is a command, and a verb right after the auxiliary leaves no room
                // for a subject.
                bool statement = i + 1 >= n();
                if (!statement && cur == QLatin1StringView("may"))
                    statement = isNumberish(m_t[i + 1]) ||
                                (next == QLatin1StringView("the") && i + 2 < n() && isNumberish(m_t[i + 2]));
                if (!statement && (cur == QLatin1StringView("do") || cur == QLatin1StringView("have")))
                    statement = next == QLatin1StringView("it") || next == QLatin1StringView("this") ||
                                next == QLatin1StringView("that");
                if (!statement)
                    statement = tables().clauseVerbs.contains(next) || isVerb(i + 1);
                if (!statement)
                    return true;
            }
        }
        if (i + 1 < n()) {
            const QStringView between = m_text.mid(m_t[i].end(), m_t[i + 1].start - m_t[i].end());
            if (between.contains(QLatin1Char(',')) || between.contains(QLatin1Char(';')) ||
                between.contains(QLatin1Char(':')))
                nextAtStart = true;
        }
        atStart = nextAtStart;
    }
    return false;
}

std::optional<std::pair<QString, TakeBackFire>> Pass::tryAt(const Spot& s)
{
    const qsizetype e = s.e;
    if (e == 0 || s.cueEnd >= n())
        return std::nullopt;
    const W& first = a0(s);
    const qsizetype afterCount = n() - s.cueEnd;
    if (auto skip = skipAfter().constFind(s.phrase); skip != skipAfter().constEnd() && skip->contains(first.lower))
        return std::nullopt;
    const QString& lastHead = m_t[e - 1].lower;
    if (s.phrase.startsWith(QLatin1StringView("i mean")) &&
        (lastHead == QLatin1StringView("what") || lastHead == QLatin1StringView("if") ||
         lastHead == QLatin1StringView("you")))
        return std::nullopt;
    if (s.phrase.contains(QLatin1StringView("sorry"))) {
        if (tables().vocatives.contains(first.lower))
            return std::nullopt;
        // A name after "sorry" may be the person addressed, so it passes only between single
        // letters being spelled ("B, sorry, D") or when placeCorrection reads it as a place or
        // organization.
        if (kindOf({first}) == QLatin1StringView("name")) {
            const bool spelledLetter =
                Text::graphemeCount(m_t[e - 1].text) == 1 && Text::graphemeCount(first.text) == 1;
            if (!spelledLetter && !placeCorrection(s))
                return std::nullopt;
        }
    }

    // First token of the sentence that holds the last word before the cue. Neither swap by kind
    // may start before it.
    qsizetype sentence = 0;
    for (qsizetype i = e - 1; i >= 1; --i)
        if (m_t[i].sentenceStart) {
            sentence = i;
            break;
        }
    const QStringView gap = m_text.mid(m_t[e - 1].end(), m_t[e].start - m_t[e - 1].end());
    // After a question a cue such as "no" is an answer, while those in repairCues still repair. A
    // one-word sentence, as in "Five? No, six", skips this test.
    if (sentence != e - 1 && gap.contains(QLatin1Char('?')) && answersQuestion(s, sentence) &&
        !tables().repairCues.contains(s.phrase))
        return std::nullopt;

    if (afterCount >= 2) {
        // Restart: the words after the cue open the clause again ("I want to go…, no wait, I want to stay").
        qsizetype opens = 0;
        for (qsizetype i = s.z - 1; i >= 1; --i)
            if (m_t[i].sentenceStart) {
                opens = i;
                break;
            }
        const W& second = m_t[s.cueEnd + 1];
        const qsizetype cueWords = s.cueEnd - s.z;
        for (qsizetype r = s.z - 2; r >= opens; --r) {
            if (m_t[r].lower != first.lower || m_t[r + 1].lower != second.lower)
                continue;
            const QStringView between =
                r > 0 ? m_text.mid(m_t[r - 1].end(), m_t[r].start - m_t[r - 1].end()) : QStringView();
            const bool clauseStart = r == opens || between.contains(QLatin1Char(',')) ||
                                     between.contains(QLatin1Char(';')) || between.contains(QLatin1Char(':'));
            if (clauseStart && (s.z - r) + cueWords <= 10)
                return cut(s, m_t[r].start, QStringLiteral("restart"), {});
        }

        // A swap after a repeated word ("in the red box, sorry, the blue box").
        // sameKind looks at no more of Y than X is long, and X has at most three words.
        const std::vector<W> y = range(s.cueEnd + 1, std::min<qsizetype>(n(), s.cueEnd + 1 + 4));
        // m counts the words between the repeated word and the cue, longest first. In "in the red
        // box, sorry, the blue box" m = 2 puts the anchor on the first "the", "red box" meets
        // "blue box" as colour:box, and the cut leaves "in the blue box".
        for (qsizetype m = std::min<qsizetype>(e, 4) - 1; m >= 1; --m) {
            const qsizetype anchor = e - m - 1;
            if (anchor < 0 || m_t[anchor].lower != first.lower)
                continue;
            // A swap never reaches back into the sentence before.
            if (anchor < sentence)
                continue;
            if (!gapIsEmpty(e - 1, s, u" ,.!?;"))
                continue;
            const auto shared = sameKind(range(e - m, e), y);
            if (!shared)
                continue;
            const auto& [kind, count] = *shared;
            // A capitalised word that the clause runs on from may open a new statement, so a name
            // must be followed by a clause mark or the end of the text.
            if (kind == QLatin1StringView("name") && !endsClause(s.cueEnd + 1))
                continue;
            if (redoesRange(m_t, e - m, s.cueEnd + count))
                continue;
            if (!standsIn(s.cueEnd + 1, count, kind, anchor, sentence))
                continue;
            return cut(s, m_t[anchor].start,
                       QStringLiteral("swap: ") + kind + QStringLiteral(", repeated \"") + m_t[anchor].text +
                           QLatin1Char('"'),
                       {});
        }
    }

    const std::vector<W> after = range(s.cueEnd, std::min<qsizetype>(n(), s.cueEnd + 4));
    // Longest first, so that the whole phrase goes: in "at half past five, no, six" k = 3 takes
    // "half past five" and leaves "at six", where k = 1 would keep "half past".
    for (qsizetype k = std::min<qsizetype>(e, 3); k >= 1; --k) {
        const qsizetype xFirst = e - k;
        if (xFirst < sentence)
            continue;
        if (!gapIsEmpty(e - 1, s, u" ,.!?;"))
            continue;
        const auto shared = sameKind(range(xFirst, e), after);
        if (!shared)
            continue;
        const auto& [kind, count] = *shared;
        if (kind == QLatin1StringView("name") && !endsClause(s.cueEnd))
            continue;
        if (redoesRange(m_t, xFirst, s.cueEnd + count - 1))
            continue;
        if (!standsIn(s.cueEnd, count, kind, xFirst, sentence))
            continue;
        return cut(s, m_t[xFirst].start, QStringLiteral("swap: ") + kind, range(s.cueEnd, s.cueEnd + count));
    }

    if (s.phrase == QLatin1StringView("no"))
        return std::nullopt;
    // Two nouns: "Bring the hammer, I mean wrench."
    const W& h = m_t[e - 1];
    // Without a shared kind to go by, the noun rule asks for more: the repair must be one word
    // that ends its clause, with only blanks, commas and full stops before the cue.
    if (!endsClause(s.cueEnd) || !gapIsEmpty(e - 1, s, u" ,."))
        return std::nullopt;
    if (function().contains(h.lower) || function().contains(first.lower) || tables().vocatives.contains(first.lower))
        return std::nullopt;
    if (kindOf({first}) == QLatin1StringView("name") && kindOf({h}) != QLatin1StringView("name"))
        return std::nullopt;
    if (!isNoun(e - 1) || !isNoun(s.cueEnd))
        return std::nullopt;
    return cut(s, h.start, QStringLiteral("swap: noun"), {});
}

std::pair<QString, TakeBackFire> Pass::cut(const Spot& s, qsizetype from, const QString& rule,
                                           const std::vector<W>& swapped) const
{
    const W& first = a0(s);
    // A sign belongs to its number, so both edges move back over it. Otherwise "-3, no, -4" would
    // keep the first minus and lose the second.
    from = withAttachedSign(m_text, from);
    const qsizetype rightStart = withAttachedSign(m_text, first.start);
    const QString removed = trimSpacesAndTabs(m_text.mid(from, rightStart - from)).toString();
    const QStringView left = m_text.left(from);
    QString right = m_text.mid(rightStart).toString();
    const QStringView leftTrimmed = trimSpacesAndTabs(left);
    // The first repair word may have its capital only because a sentence began there: "Meet at
    // five. Sorry. Six." becomes "Meet at six."
    if (!leftTrimmed.isEmpty() && !QStringView(u".?!").contains(leftTrimmed.back()) && first.sentenceStart &&
        neverCapitalised(first) && startsUpper(right))
        right = decapitalised(right);
    // The comma after a corrected name closes the aside that the cut removes, so it goes too: "Ask
    // Leeds, no, York, to call" becomes "Ask York to call". Here d is 4, the place right after
    // "York" in right.
    if (rule == QLatin1StringView("swap: name") && !swapped.empty() && !leftTrimmed.isEmpty() &&
        leftTrimmed.back().isLetterOrNumber() && removed.contains(QLatin1Char(','))) {
        const qsizetype d = swapped.back().end() - rightStart;
        if (d >= 0 && d < right.size() && right[d] == QLatin1Char(','))
            right.remove(d, 1);
    }
    TakeBackFire fire;
    fire.rule = rule;
    fire.cue = m_text.mid(m_t[s.z].start, m_t[s.cueEnd - 1].end() - m_t[s.z].start).toString();
    fire.removed = removed;
    fire.before = m_text.toString();
    fire.after = mend(left, right);
    return {fire.after, fire};
}

bool Pass::standsIn(qsizetype from, int count, const QString& kind, qsizetype xFirst, qsizetype s)
{
    const QString base = kind.section(QLatin1Char(':'), 0, 0);
    qsizetype yEnd = from + count - 1;
    if (yEnd < 0 || yEnd >= n())
        return false;
    if (base == QLatin1StringView("number") || base == QLatin1StringView("range")) {
        // Takes in the rest of a number that sameKind counted short: for "five, no, six thirty pm"
        // count is 1 and yEnd moves on to "pm".
        while (yEnd + 1 < n() && !rest(yEnd).isEmpty() && !isClauseMark(rest(yEnd).front()) &&
               (tables().numberWords.contains(m_t[yEnd + 1].lower) || matchesNumber(m_t[yEnd + 1]) ||
                tables().clockWords.contains(m_t[yEnd + 1].lower)))
            ++yEnd;
    }
    if (endsClause(yEnd))
        return true;
    for (qsizetype i = yEnd + 1; i < n(); ++i) {
        // "Open at five, no, six on Mondays" may add a case instead of correcting one, so a scope
        // word in the rest of the clause refuses the swap.
        if (tables().scopeWords.contains(m_t[i].lower))
            return false;
        if (rest(i).isEmpty() || isClauseMark(rest(i).front()))
            break;
    }

    bool lead = false;
    bool clause = false;
    qsizetype k0 = yEnd + 1;
    bool computeLeadAndClause = false;
    if (kind.contains(QLatin1Char(':'))) {
        if (xFirst < s)
            return false;
        computeLeadAndClause = true;
    } else if (yEnd + 1 < n() && startsLower(m_t[yEnd + 1].text) && !function().contains(m_t[yEnd + 1].lower) &&
               !tables().clauseVerbs.contains(m_t[yEnd + 1].lower) &&
               !tables().clauseOpeners.contains(m_t[yEnd + 1].lower) &&
               !tables().subjectPronouns.contains(m_t[yEnd + 1].lower) && isNoun(yEnd + 1)) {
        if (xFirst < s)
            return false;
        k0 = yEnd + 2;
        computeLeadAndClause = true;
    }
    if (computeLeadAndClause) {
        // Interjections, words of the same kind and, for numbers, time glue may come before the
        // old words. When neither branch above ran, lead stays false, so "at five, no, six works"
        // is refused.
        lead = true;
        for (qsizetype i = s; i < xFirst; ++i) {
            const W& w = m_t[i];
            if (!(tables().interjections.contains(w.lower) || kindOf({w}) == base ||
                  (base == QLatin1StringView("number") && tables().timeGlue.contains(w.lower)))) {
                lead = false;
                break;
            }
        }
        const bool calendar = base == QLatin1StringView("weekday") || base == QLatin1StringView("month") ||
                              base == QLatin1StringView("day");
        if (k0 < n() && !calendar) {
            const QString& word = m_t[k0].lower;
            // A relative clause or a participle with words after it brings its own verb, as in
            // "six people who called", and that verb must not count as a new statement.
            if (tables().subjectPronouns.contains(word) && k0 + 1 < n() && isVerb(k0 + 1) &&
                !tables().clauseVerbs.contains(m_t[k0 + 1].lower))
                clause = true;
            else if (setOf({"who", "whom", "whose", "which", "that"}).contains(word))
                clause = true;
            else if (word.endsWith(QLatin1StringView("ed")) && isVerb(k0))
                clause = !endsClause(k0);
        }
    }

    qsizetype k = k0;
    // b allows a verb and a records that one has been met. In "six people who called are coming"
    // the verb "called" is let through and "are" then returns lead.
    bool a = false;
    bool b = clause;
    const auto endsWithContraction = [](const QString& w) {
        for (const char* ending : {"'re", "'ll", "'ve", "'m", "'d"})
            if (w.endsWith(QLatin1StringView(ending)))
                return true;
        return false;
    };
    while (true) {
        if (k >= n())
            return true;
        if (endsClause(k - 1))
            return true;
        const QString& cur = m_t[k].lower;
        const QString next = k + 1 < n() ? m_t[k + 1].lower : QString();
        const bool hasNext = k + 1 < n();
        if (k == k0 && !clause) {
            if (tables().subjectPronouns.contains(cur) && hasNext && tables().tagVerbs.contains(next) &&
                endsClause(k + 1))
                return true;
            // "Six a day" is a rate, so this "a" does not open a new phrase.
            if ((cur == QLatin1StringView("a") || cur == QLatin1StringView("an")) && hasNext &&
                tables().rateUnits.contains(next)) {
                b = false;
                k += 2;
                continue;
            }
            if (tables().subjectPronouns.contains(cur) || tables().clauseOpeners.contains(cur))
                return lead;
            if (tables().determiners.contains(cur)) {
                // "The" before a number carries on a date, as in "Tuesday the fifth"; other
                // determiners open a new phrase.
                if (!(cur == QLatin1StringView("the") && hasNext && isNumberish(m_t[k + 1])))
                    return lead;
            }
            b = false;
        } else if (k == k0) {
            b = true;
        }
        // These words add to what was said instead of replacing it.
        if (cur == QLatin1StringView("too") || cur == QLatin1StringView("also") || cur == QLatin1StringView("either"))
            return false;
        if (cur == QLatin1StringView("as") && next == QLatin1StringView("well"))
            return false;
        if (tables().clauseJoins.contains(cur)) {
            if (cur != QLatin1StringView("and") && cur != QLatin1StringView("or"))
                return true;
            if (!hasNext)
                return true;
            // In "six and seven" the list goes on with the same kind, so the pair is stepped over
            // and the reading continues behind it.
            if (kindOf({m_t[k + 1]}) == base) {
                k += 2;
                continue;
            }
            return true;
        }
        if (tables().clauseVerbs.contains(cur) || endsWithContraction(cur)) {
            if (!b || a)
                return lead;
            a = true;
            b = true;
            ++k;
            continue;
        }
        // An infinitive after "to" and an -ing form open no statement. After an auxiliary that was
        // let through, b is set, so its participle passes as well.
        if (isVerb(k) && m_t[k - 1].lower != QLatin1StringView("to")) {
            const bool progressive = cur.endsWith(QLatin1StringView("ing"));
            if (!progressive && !b)
                return lead;
            if (!progressive) {
                a = true;
                b = true;
            }
            ++k;
            continue;
        }
        ++k;
    }
}

} // namespace

std::optional<std::pair<QString, TakeBackFire>> fireOnce(QStringView text)
{
    // Only the first accepted take-back is repaired, so a second one in the same text needs
    // another call on the result.
    Pass pass(text);
    return pass.run();
}

bool standsIn(QStringView text, qsizetype from, int count, const QString& kind, qsizetype xFirst,
              qsizetype sentenceStart)
{
    Pass pass(text);
    return pass.standsIn(from, count, kind, xFirst, sentenceStart);
}

QString mend(QStringView left, QStringView right)
{
    const QStringView l = trimSpacesAndTabs(left);
    QString r = trimSpacesAndTabs(right).toString();
    // An empty left side counts as a sentence start, so cutting the opening words still leaves a
    // capital.
    if ((l.isEmpty() || QStringView(u".!?").contains(l.back())) && startsLower(r))
        r = capitalised(r);
    if (l.isEmpty())
        return r;
    return l.toString() + QLatin1Char(' ') + r;
}

} // namespace tolva::TakeBack
