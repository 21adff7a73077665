/*
 * Cuts a text into word tokens and finds where a delivered token list lies among a field's tokens.
 * `locate` fills a table of edit costs over the token keys, in which field tokens before and after
 * the match cost nothing, traces a path back from each equally cheap end, and has `slide` tidy the
 * path. The resulting candidates are ranked by sound, then by closeness to `near`, then by their
 * steps. Nothing is kept between calls.
 */
#include "learning/Correction.h"

#include "base/Text.h"

#include <QHash>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace tolva::Correction {
namespace {

// Builds the token for the piece [start, end), or nothing when it holds no letter or number. For
// "(hello)," at 0 to 8 the core is 1 to 6, so `lead` is true and `trail` is "),", while `range`
// still covers all eight units.
std::optional<Token> tokenOf(QStringView text, qsizetype start, qsizetype end)
{
    // The core runs from the first to the last character (grapheme) that is a letter or a number, so that the
    // marks of a decomposed accent ("e" and U+0301) and the parts of a joined emoji stay with their character.
    qsizetype first = -1;
    qsizetype lastEnd = -1;
    qsizetype at = start;
    for (const QString& character : Text::graphemes(text.sliced(start, end - start))) {
        // The first code point decides for the whole grapheme. It is read as UCS-4 because a
        // letter outside the basic plane takes two UTF-16 units.
        const char32_t head = character.toUcs4().value(0);
        if (QChar::isLetterOrNumber(head)) {
            if (first < 0)
                first = at;
            lastEnd = at + character.size();
        }
        at += character.size();
    }
    if (first < 0)
        return std::nullopt;
    Token token;
    token.text = text.sliced(start, end - start).toString();
    token.core = text.sliced(first, lastEnd - first).toString();
    token.key = key(token.core);
    token.lead = first != start;
    token.trail = text.sliced(lastEnd, end - lastEnd).toString();
    token.range = {start, end - start};
    return token;
}

} // namespace

std::vector<Token> tokens(QStringView text)
{
    std::vector<Token> out;
    qsizetype start = -1;
    // Goes one step past the last unit, so that a piece reaching the end of the text is closed
    // too; the `||` keeps `text[i]` from being read there.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool blank = i == text.size() || text[i].isSpace();
        if (!blank && start < 0)
            start = i;
        if (blank && start >= 0) {
            // A piece of punctuation alone, such as a free-standing dash, gives no token and so
            // takes up no token index.
            if (auto token = tokenOf(text, start, i))
                out.push_back(std::move(*token));
            start = -1;
        }
    }
    return out;
}

namespace {

// One byte per cell, since the table has (n + 1) * (m + 1) of them.
enum Choice : std::uint8_t { diagonalChoice = 0, dropChoice = 1, addChoice = 2 };

struct Candidate {
    Place place;
    double score = 0;
    int same = 0;
    int moved = 0;
};

// Moves each run of drops or adds that can stand equally well beside the next change up against it.
void slide(std::vector<Op>& ops, const std::vector<Token>& d, const std::vector<Token>& f)
{
    const qsizetype count = static_cast<qsizetype>(ops.size());
    qsizetype o = 0;
    while (o < count) {
        const Step step = ops[o].step;
        // A run is taken only at the start or right after a kept token; behind another change it
        // already touches one.
        if ((step == Step::dropped || step == Step::added) && (o == 0 || ops[o - 1].step == Step::same)) {
            qsizetype e = o + 1;
            while (e < count && ops[e].step == step)
                ++e;
            const bool fits = e + 1 < count && ops[e].step == Step::same && ops[e + 1].step != Step::same;
            const QString& runKey = step == Step::dropped ? d[*ops[o].d].key : f[*ops[o].f].key;
            // The run's first token and the kept token behind it need the same key, so that they
            // can swap roles at equal cost. With delivered "the the cat" and field "the dog",
            // dropped, same, changed becomes same, dropped, changed: the first "the" is now the
            // kept one, and the drop stands beside "cat".
            if (fits && runKey == d[*ops[e].d].key) {
                // Built apart, because the new steps read indices from the entries they replace.
                // It holds e - o + 1 steps, as many as before, so the copy fits exactly.
                std::vector<Op> moved;
                if (step == Step::dropped) {
                    moved.push_back({Step::same, ops[o].d, ops[e].f});
                    for (qsizetype k = o + 1; k <= e; ++k)
                        moved.push_back({Step::dropped, ops[k].d, std::nullopt});
                } else {
                    moved.push_back({Step::same, ops[e].d, ops[o].f});
                    for (qsizetype k = o + 1; k <= e; ++k)
                        moved.push_back({Step::added, std::nullopt, ops[k].f});
                }
                std::copy(moved.begin(), moved.end(), ops.begin() + o);
                // Goes on at the moved run, which may now have joined a run of its own kind and be
                // able to slide again.
                o += 1;
            } else {
                o = e;
            }
        } else {
            o += 1;
        }
    }
}

} // namespace

// Delivered "a b" in field "x a b y a b" costs -2 at both ends 3 and 6. With `near` 5 the place
// [4, 6) wins, its end being 1 away instead of 2; without `near` the earlier [1, 3) wins. `twice`
// is true in both cases.
Located locate(const std::vector<Token>& d, const std::vector<Token>& f, std::optional<int> near)
{
    const int n = static_cast<int>(d.size());
    const int m = static_cast<int>(f.size());

    // Keys as small numbers, so that the table compares integers.
    QHash<QString, int> ids;
    // A new key gets the current size as its number, and a key seen before keeps its own.
    auto idOf = [&](const QString& k) { return *ids.insert(k, ids.value(k, static_cast<int>(ids.size()))); };
    std::vector<int> dk(static_cast<size_t>(n));
    std::vector<int> fk(static_cast<size_t>(m));
    for (int i = 0; i < n; ++i)
        dk[static_cast<size_t>(i)] = idOf(d[static_cast<size_t>(i)].key);
    for (int j = 0; j < m; ++j)
        fk[static_cast<size_t>(j)] = idOf(f[static_cast<size_t>(j)].key);

    const size_t width = static_cast<size_t>(m) + 1;
    // Every cell that the trace reads is written below, so the table needs no filling first.
    const auto choice = std::make_unique_for_overwrite<std::uint8_t[]>((static_cast<size_t>(n) + 1) * width);
    // Row 0 is all zeros, so that a match can begin at any field token for free.
    std::vector<int> previous(width, 0);
    std::vector<int> current(width, 0);
    for (int i = 1; i <= n; ++i) {
        current[0] = i;
        choice[static_cast<size_t>(i) * width] = dropChoice;
        const int di = dk[static_cast<size_t>(i - 1)];
        std::uint8_t* row = choice.get() + static_cast<size_t>(i) * width;
        for (size_t j = 1; j < width; ++j) {
            // An equal key earns 1; a changed, dropped or added token costs 1.
            const int diagonal = previous[j - 1] + (di == fk[j - 1] ? -1 : 1);
            const int drop = previous[j] + 1;
            const int add = current[j - 1] + 1;
            // On a tie the diagonal wins over both others, and a drop wins over an add.
            if (drop < diagonal || add < diagonal) {
                if (add < drop) {
                    current[j] = add;
                    row[j] = addChoice;
                } else {
                    current[j] = drop;
                    row[j] = dropChoice;
                }
            } else {
                current[j] = diagonal;
                row[j] = diagonalChoice;
            }
        }
        std::swap(previous, current);
    }
    const std::vector<int>& last = previous; // row n (row 0 when n is 0)
    const int best = *std::min_element(last.begin(), last.end());

    std::vector<Candidate> candidates;
    for (int column = 0; column <= m; ++column) {
        if (last[static_cast<size_t>(column)] != best)
            continue;
        std::vector<Op> ops;
        int i = n;
        int j = column;
        // Ends at row 0, when every delivered token is accounted for; the column reached is the
        // start of the place. Column 0 holds only drops below row 0, so `j` cannot become
        // negative.
        while (i > 0) {
            const std::uint8_t c = choice[static_cast<size_t>(i) * width + static_cast<size_t>(j)];
            if (c == dropChoice) {
                ops.push_back({Step::dropped, i - 1, std::nullopt});
                --i;
            } else if (c == addChoice) {
                ops.push_back({Step::added, std::nullopt, j - 1});
                --j;
            } else {
                const bool equal = dk[static_cast<size_t>(i - 1)] == fk[static_cast<size_t>(j - 1)];
                ops.push_back({equal ? Step::same : Step::changed, i - 1, j - 1});
                --i;
                --j;
            }
        }
        std::reverse(ops.begin(), ops.end());
        slide(ops, d, f);
        Candidate candidate{{j, column, std::move(ops)}, 0, 0, 0};
        int alike = 0;
        for (const Op& op : candidate.place.ops) {
            if (op.step == Step::same)
                ++candidate.same;
            else if (op.step == Step::dropped || op.step == Step::added)
                ++candidate.moved;
            else if (soundAlike(d[static_cast<size_t>(*op.d)].key, f[static_cast<size_t>(*op.f)].key))
                ++alike;
        }
        // A changed pair that sounds alike thus costs 0.5 instead of 1. Halves are exact in
        // binary, which is why the scores can be compared with `==` below.
        candidate.score = best - 0.5 * alike;
        candidates.push_back(std::move(candidate));
    }

    double lowest = candidates.front().score;
    for (const Candidate& c : candidates)
        lowest = std::min(lowest, c.score);
    std::vector<const Candidate*> kept;
    for (const Candidate& c : candidates)
        if (c.score == lowest)
            kept.push_back(&c);

    const Candidate* chosen = kept.front();
    for (size_t k = 1; k < kept.size(); ++k) {
        const Candidate* other = kept[k];
        // Distance from `near` to the end of the place decides first; the tests below settle equal
        // distances, or all cases without `near`.
        if (near) {
            const int a = std::abs(other->place.end - *near);
            const int b = std::abs(chosen->place.end - *near);
            if (a != b) {
                if (a < b)
                    chosen = other;
                continue;
            }
        }
        if (other->same != chosen->same) {
            if (other->same > chosen->same)
                chosen = other;
            continue;
        }
        if (other->moved != chosen->moved) {
            if (other->moved < chosen->moved)
                chosen = other;
            continue;
        }
        if (other->place.end < chosen->place.end)
            chosen = other;
    }

    // Another equally good place counts as a second occurrence only when it lies wholly before or
    // after the chosen one. Overlapping places are variants of one spot, and empty ones hold no
    // text.
    bool twice = false;
    const Place& p = chosen->place;
    if (p.start < p.end)
        for (const Candidate* other : kept)
            if (other != chosen && other->place.start < other->place.end &&
                (other->place.end <= p.start || other->place.start >= p.end))
                twice = true;
    return {chosen->place, twice};
}

} // namespace tolva::Correction
