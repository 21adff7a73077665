/*
 * Splits a capture's delivered text into rows that carry the times of the heard segments. Both
 * texts are cut into words and reduced to comparison keys, and a shortest-edit alignment finds the
 * words they share. Delivered words without a partner take a segment from their neighbourhood, and
 * neighbouring words of one segment are joined into a row. The folder overload gathers the inputs
 * and goes around the alignment for notes and for captures without segments.
 */
#include "cleanup/CleanupRows.h"

#include "base/Text.h"
#include "dictionary/TextPieces.h"
#include "dictionary/WordList.h"

namespace tolva::Cleanup {
using namespace TextPieces;

namespace {

bool isMark(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other: return true;
    default: return false;
    }
}

// Words compare by their letters: case, curly apostrophes and the punctuation around them do not count.
QString keyOf(const QString& word, char list, qsizetype position)
{
    // Works on whole code points so that a character stored as two UTF-16 units is classified and
    // trimmed as one. A quoted “Don’t,” ends up as don't.
    const QList<uint> scalars = Text::lowercased(word).replace(QChar(0x2019), QLatin1Char('\'')).toUcs4();
    qsizetype from = 0;
    qsizetype to = scalars.size();
    while (from < to && isMark(scalars[from]))
        ++from;
    while (to > from && isMark(scalars[to - 1]))
        --to;
    // A word made only of marks gets a key no other word has: a dash at heard position 3 becomes
    // U+0001 followed by "h3". With empty keys, unrelated dashes would match and pull words into
    // the wrong segment.
    if (from == to)
        return QChar(0x0001) + QLatin1Char(list) + QString::number(position);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData()) + from, to - from);
}

// Makes a piece cut from mid-sentence read as a sentence: "and then," becomes "And then.".
QString mendRow(const QStringList& words)
{
    QString text = words.join(QLatin1Char(' '));
    if (text.endsWith(QLatin1Char(',')) || text.endsWith(QLatin1Char(';')) || text.endsWith(QLatin1Char(':')))
        text.back() = QLatin1Char('.');
    return startsLower(text) ? capitalised(text) : text;
}

// The pairs of equal positions on a shortest edit path from `a` to `b`, by Myers' greedy forward algorithm.
// Each step keeps only the reaches of the diagonals it can touch, so memory grows with the square of the
// number of differences, not with the length of the texts.
std::vector<std::pair<qsizetype, qsizetype>> anchors(const QStringList& a, const QStringList& b)
{
    // v[offset + k] is the furthest x reached on diagonal k, where k = x - y. The offset and the
    // size of 2 * max + 3 leave one spare slot at each end, since the step below reads the
    // neighbours k - 1 and k + 1.
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    const qsizetype max = n + m;
    const qsizetype offset = max + 1;
    std::vector<qsizetype> v(static_cast<std::size_t>(2 * max + 3), 0);
    // trace[d] holds the reaches before step d on the diagonals -d…d, at index k + d.
    std::vector<std::vector<qsizetype>> trace;
    qsizetype found = -1;
    for (qsizetype d = 0; d <= max && found < 0; ++d) {
        trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
        // After d edits only diagonals of the same parity as d can be reached, hence the stride of
        // 2.
        for (qsizetype k = -d; k <= d; k += 2) {
            qsizetype x = 0;
            // Coming from k + 1 skips a word of `b` and keeps x; coming from k - 1 skips a word of
            // `a` and advances x.
            if (k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1]))
                x = v[offset + k + 1];
            else
                x = v[offset + k - 1] + 1;
            qsizetype y = x - k;
            while (x < n && y < m && a[x] == b[y]) {
                ++x;
                ++y;
            }
            v[offset + k] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
    }
    std::vector<std::pair<qsizetype, qsizetype>> pairs;
    // Walks back from the end, one edit per round. For "a b c" against "a c" the path has one
    // edit, and the pairs come out as (2,1) and (0,0) before the reversal.
    qsizetype x = n;
    qsizetype y = m;
    for (qsizetype d = found; d >= 0; --d) {
        const std::vector<qsizetype>& prior = trace[d];
        const auto reach = [&](qsizetype k) { return prior[k + d]; };
        const qsizetype k = x - y;
        qsizetype prevK = 0;
        // Must mirror the choice made in the forward loop, ties included, or the walk leaves the
        // path that was found.
        if (d > 0)
            prevK = (k == -d || (k != d && reach(k - 1) < reach(k + 1))) ? k + 1 : k - 1;
        const qsizetype prevX = d == 0 ? 0 : reach(prevK);
        const qsizetype prevY = prevX - prevK;
        // The diagonal run after the edit is where words are equal; what remains down to prevX and
        // prevY is the edit itself, which yields no pair.
        while (x > prevX && y > prevY) {
            --x;
            --y;
            pairs.emplace_back(x, y);
        }
        x = prevX;
        y = prevY;
    }
    std::reverse(pairs.begin(), pairs.end());
    return pairs;
}

} // namespace

std::vector<Row> rows(const std::vector<Segment>& segments, const std::optional<QString>& delivered,
                      const std::optional<QString>& locale)
{
    QStringList heardTexts;
    for (const Segment& s : segments)
        heardTexts.append(s.text.trimmed());
    QString target;
    if (delivered) {
        target = *delivered;
    } else {
        QStringList nonEmpty;
        for (const QString& h : heardTexts)
            if (!h.isEmpty())
                nonEmpty.append(h);
        target = traced(nonEmpty.join(QLatin1Char(' ')), locale, Switch::on).text;
    }
    const QStringList deliveredWords = splitAtWhitespace(target);
    if (deliveredWords.isEmpty())
        return {};
    // Without segments there is nothing to align, so the whole text forms one row with both times
    // 0.
    if (segments.empty())
        return {{0, 0, mendRow(deliveredWords)}};

    QStringList heardWords;
    // owners[i] is the segment that heardWords[i] came from; the values never decrease.
    std::vector<qsizetype> owners;
    for (std::size_t i = 0; i < segments.size(); ++i)
        for (const QString& w : splitAtWhitespace(heardTexts[static_cast<qsizetype>(i)])) {
            heardWords.append(w);
            owners.push_back(static_cast<qsizetype>(i));
        }
    // Every segment is blank but there is delivered text, so it all goes under the first segment's
    // times.
    if (heardWords.isEmpty())
        return {{segments.front().start, segments.front().end, mendRow(deliveredWords)}};

    QStringList heardKeys;
    QStringList deliveredKeys;
    for (qsizetype i = 0; i < heardWords.size(); ++i)
        heardKeys.append(keyOf(heardWords[i], 'h', i));
    for (qsizetype i = 0; i < deliveredWords.size(); ++i)
        deliveredKeys.append(keyOf(deliveredWords[i], 's', i));

    auto pairs = anchors(heardKeys, deliveredKeys);
    std::vector<qsizetype> segmentOf(static_cast<std::size_t>(deliveredWords.size()), 0);
    for (const auto& [h, d] : pairs)
        segmentOf[d] = owners[h];

    // Unmatched delivered words are spread over the unmatched heard words between the same anchors.
    pairs.emplace_back(heardWords.size(), deliveredWords.size());
    // Starting at -1, together with the extra pair just past both ends, turns the words before the
    // first anchor and after the last into ordinary gaps.
    qsizetype prevS = -1;
    qsizetype prevD = -1;
    for (const auto& [s, d] : pairs) {
        const qsizetype gapDelivered = d - prevD - 1;
        const qsizetype gapHeard = s - prevS - 1;
        for (qsizetype k = 0; k < gapDelivered; ++k) {
            qsizetype owner = 0;
            // Spreads in proportion: four delivered words over two heard ones take heard offsets
            // 0, 0, 1, 1. With no heard word in the gap, the segment of the anchor before is used,
            // or of the one after when the gap opens the text.
            if (gapHeard > 0)
                owner = owners[prevS + 1 + (k * gapHeard) / gapDelivered];
            else if (prevS >= 0)
                owner = owners[prevS];
            else
                owner = owners[std::min<qsizetype>(s, static_cast<qsizetype>(owners.size()) - 1)];
            segmentOf[prevD + 1 + k] = owner;
        }
        prevS = s;
        prevD = d;
    }

    std::vector<Row> out;
    QStringList group;
    // Segment numbers rise or stay equal along the delivered words, so each segment gives at most
    // one row and the rows follow segment order. A segment that received no word gives none.
    qsizetype current = segmentOf[0];
    for (qsizetype i = 0; i < deliveredWords.size(); ++i) {
        if (segmentOf[i] != current) {
            out.push_back({segments[current].start, segments[current].end, mendRow(group)});
            group.clear();
            current = segmentOf[i];
        }
        group.append(deliveredWords[i]);
    }
    out.push_back({segments[current].start, segments[current].end, mendRow(group)});
    return out;
}

std::vector<Row> rows(const Path& folder)
{
    const auto h = heard(folder);
    const std::vector<Segment> segments = h ? h->segments : std::vector<Segment>{};
    // A note's segments are its rows as they stand, with no alignment or mending; blank ones are
    // left out.
    if (isNote(folder)) {
        std::vector<Row> out;
        for (const Segment& s : segments)
            if (!s.text.trimmed().isEmpty())
                out.push_back({s.start, s.end, s.text});
        return out;
    }
    const auto delivered = readDelivered(folder);
    if (!segments.empty())
        return rows(segments, delivered, h ? h->locale : std::nullopt);
    // No segments to lay the text over: it becomes one untimed row with its own spacing, not
    // passed through mendRow.
    QString text;
    if (delivered)
        text = *delivered;
    else if (h)
        text = traced(h->text, h->locale, Switch::on).text;
    if (text.isEmpty())
        return {};
    return {{0, 0, text}};
}

} // namespace tolva::Cleanup
