/*
 * Works out what a person changed in a pasted text and whether the changes are worth learning
 * from. `read()` splits both texts into tokens, lets `locate()` align them, turns each run of
 * differing steps into regions and asks a `Context` for one finding per region. It then judges the
 * reading as a whole, by the number of regions and how much they touch. A reason set there holds
 * back all lessons but leaves the findings in place, so that `why()` can still explain them.
 */
#include "learning/Reading.h"

#include "learning/Context.h"

#include <QTimeZone>

#include <algorithm>

namespace tolva::Correction {
namespace {

// Cuts a region after each pair of sentence marks when both sides have as many.
std::vector<Region> splitAtSentences(const Region& region, const std::vector<Token>& d, const std::vector<Token>& f)
{
    // A token ends a sentence when its trail is neither empty nor a lone comma. The last token of
    // the range is left out, since a cut after it would leave an empty piece.
    auto boundaries = [](Indices range, const std::vector<Token>& tokens) {
        std::vector<int> out;
        for (int i = range.lower; i < range.upper - 1; ++i) {
            const QString& trail = tokens[static_cast<size_t>(i)].trail;
            if (!trail.isEmpty() && trail != u",")
                out.push_back(i);
        }
        return out;
    };
    const std::vector<int> old = boundaries(region.old, d);
    const std::vector<int> now = boundaries(region.now, f);
    // Cuts are paired by position, first with first, which only makes sense for equal counts. An
    // empty side has no marks, so a pure insertion or deletion stays whole.
    if (old.empty() || old.size() != now.size())
        return {region};
    std::vector<Region> pieces;
    int oldStart = region.old.lower;
    int nowStart = region.now.lower;
    // The pieces join up without gaps. Old 3 to 9 cut after token 5 and new 3 to 8 cut after token
    // 4 give 3–6 with 3–5, then 6–9 with 5–8, upper ends excluded.
    for (size_t k = 0; k < old.size(); ++k) {
        pieces.push_back({{oldStart, old[k] + 1}, {nowStart, now[k] + 1}});
        oldStart = old[k] + 1;
        nowStart = now[k] + 1;
    }
    pieces.push_back({{oldStart, region.old.upper}, {nowStart, region.now.upper}});
    return pieces;
}

// A region is the longest run of steps that are not `same`. A step may lack an index on either
// side, so lowest and highest are tracked separately for each side.
std::vector<Region> regionsOf(const std::vector<Op>& ops, const std::vector<Token>& d, const std::vector<Token>& f)
{
    std::vector<Region> out;
    size_t o = 0;
    while (o < ops.size()) {
        if (ops[o].step == Step::same) {
            ++o;
            continue;
        }
        size_t e = o;
        std::optional<int> dLow, dHigh, fLow, fHigh;
        while (e < ops.size() && ops[e].step != Step::same) {
            if (ops[e].d) {
                dLow = std::min(dLow.value_or(*ops[e].d), *ops[e].d);
                dHigh = std::max(dHigh.value_or(*ops[e].d), *ops[e].d);
            }
            if (ops[e].f) {
                fLow = std::min(fLow.value_or(*ops[e].f), *ops[e].f);
                fHigh = std::max(fHigh.value_or(*ops[e].f), *ops[e].f);
            }
            ++e;
        }
        // An empty side sits just after the token that the op before the run pairs.
        const Op* before = o > 0 ? &ops[o - 1] : nullptr;
        // An insertion right after the pair 4 and 4 gives old 5–5 and new 5–6. With no step before
        // the run, the empty side sits at 0.
        const int dAt = before && before->d ? *before->d + 1 : 0;
        const int fAt = before && before->f ? *before->f + 1 : 0;
        const Region region{dLow ? Indices{*dLow, *dHigh + 1} : Indices{dAt, dAt},
                            fLow ? Indices{*fLow, *fHigh + 1} : Indices{fAt, fAt}};
        for (const Region& piece : splitAtSentences(region, d, f))
            out.push_back(piece);
        o = e;
    }
    return out;
}

QString quoted(const QString& text) { return u'"' + text + u'"'; }

} // namespace

Reading read(const QString& delivered, const QString& fieldNow, const std::vector<WordList::Word>& words,
             const WordRules::Entries& entries, const Judge& judge, const QDateTime& at)
{
    std::vector<Token> d = tokens(delivered);
    std::vector<Token> f = tokens(fieldNow);
    if (d.empty())
        return {Reason::unchanged, {}};
    // The product is formed in 64 bits, so two long texts cannot overflow it, and it is checked
    // before `locate()` does any work.
    if (f.empty() || static_cast<qint64>(d.size()) * static_cast<qint64>(f.size()) > maxCells)
        return {Reason::notFound, {}};
    const auto [place, twice] = locate(d, f, std::nullopt);
    const auto& ops = place.ops;
    // `same` steps may still differ in casing or punctuation, so when nothing else is left the
    // tokens' texts decide between the two reasons.
    const auto sameCount = std::count_if(ops.begin(), ops.end(), [](const Op& op) { return op.step == Step::same; });
    if (sameCount == static_cast<qsizetype>(ops.size())) {
        const bool equal = std::all_of(ops.begin(), ops.end(), [&](const Op& op) {
            return d[static_cast<size_t>(*op.d)].text == f[static_cast<size_t>(*op.f)].text;
        });
        return {equal ? Reason::unchanged : Reason::casingOrPunctuation, {}};
    }
    // Four or more words without a single match mean that the paste is not there. Shorter ones go
    // on, as a paste of one word may have been replaced entirely.
    if (d.size() >= 4 && sameCount == 0)
        return {Reason::notFound, {}};

    // The regions must be worked out first: the next statement moves both token lists into the
    // context, and they must not be read after it.
    const std::vector<Region> regions = regionsOf(ops, d, f);
    const Context context(std::move(d), std::move(f), ops, words, entries, judge, at.toUTC().toString(Qt::ISODate));
    Reading reading;
    for (const Region& region : regions)
        reading.findings.push_back(context.finding(region));

    const bool anyLesson = std::any_of(reading.findings.begin(), reading.findings.end(),
                                       [](const Finding& finding) { return finding.lesson.has_value(); });
    // A text that fits in two places is refused only if something would be learned from it;
    // otherwise the findings are kept.
    if (twice && anyLesson)
        return {Reason::twice, {}};
    if (regions.size() > 2) {
        reading.reason = Reason::rewrite;
    } else if (regions.size() == 2) {
        // Each region counts with its longer side: 1 word turned into 2 and 3 turned into 1 touch
        // 5, so fewer than 5 unchanged tokens make it a rewrite. Otherwise one finding that is an
        // edit is enough for `scattered`. A single region gets no reason here.
        qsizetype touched = 0;
        for (const Region& region : regions)
            touched += std::max(region.old.size(), region.now.size());
        if (sameCount < touched)
            reading.reason = Reason::rewrite;
        else if (std::any_of(reading.findings.begin(), reading.findings.end(),
                             [](const Finding& finding) { return isEdit(finding.reason); }))
            reading.reason = Reason::scattered;
    }
    return reading;
}

std::vector<Lesson> Reading::lessons() const
{
    std::vector<Lesson> out;
    if (reason)
        return out;
    for (const Finding& finding : findings)
        if (finding.lesson)
            out.push_back(*finding.lesson);
    return out;
}

QString Reading::summary(qsizetype learned) const
{
    // Each refusal is named once, however many findings share it.
    QStringList refusals;
    for (const Finding& finding : findings)
        if (!finding.lesson && !refusals.contains(text(finding.reason)))
            refusals.append(text(finding.reason));
    // `lessons()` is empty whenever a reason is set, so this branch also means that there is none.
    // `learned` comes from the caller and may be lower than the number of lessons.
    if (!lessons().empty()) {
        QString out = QStringLiteral("learned ") + QString::number(learned);
        if (!refusals.isEmpty())
            out += QStringLiteral(" (not: ") + refusals.join(QStringLiteral("; ")) + u')';
        return out;
    }
    if (!reason)
        return refusals.isEmpty() ? text(Reason::unchanged) : refusals.join(QStringLiteral("; "));
    return text(*reason);
}

// With a reason set, the findings follow it in brackets. Those with a lesson still read "learned"
// there, although `lessons()` then returns none.
QString Reading::why() const
{
    QStringList parts;
    for (const Finding& finding : findings) {
        QString part = quoted(finding.heard) + QStringLiteral(" to ") + quoted(finding.written) + QStringLiteral(": ");
        if (finding.lesson)
            part += QStringLiteral("learned ") + quoted(finding.lesson->learned.heard) + QStringLiteral(" to ") +
                    quoted(finding.lesson->learned.written);
        else
            part += text(finding.reason);
        parts.append(part);
    }
    if (!reason)
        return parts.isEmpty() ? text(Reason::unchanged) : parts.join(QStringLiteral("; "));
    if (parts.isEmpty())
        return text(*reason);
    return text(*reason) + QStringLiteral(" (") + parts.join(QStringLiteral("; ")) + u')';
}

} // namespace tolva::Correction
