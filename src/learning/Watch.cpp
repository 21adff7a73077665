#include "learning/Watch.h"

#include "base/Text.h"

#include <algorithm>

namespace tolva::Correction {
namespace {

bool isLineEnd(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x0B || u == 0x0C || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Surrogates are parts of words, never white space.
bool isBlank(QChar c) { return !c.isSurrogate() && c.isSpace(); }

// The stretch [p, q) of the field in a text that starts at `at`, when the text covers it.
std::optional<QStringView> sliceOf(const QString& text, qsizetype at, qsizetype p, qsizetype q)
{
    if (p - at < 0 || q < p || q - at > text.size())
        return std::nullopt;
    return QStringView(text).sliced(p - at, q - p);
}

QString reversed(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    std::reverse_copy(text.begin(), text.end(), out.begin());
    return out;
}

} // namespace

Watch::Watch(QString delivered)
    : m_delivered(std::move(delivered)), m_pasted(tokens(m_delivered)), m_length(m_delivered.size())
{
}

std::optional<Span> Watch::span(qsizetype count, std::optional<qsizetype> caret) const
{
    if (count < 0)
        return std::nullopt;
    if (m_window) {
        const qsizetype growth = count - m_count;
        const qsizetype start =
            std::max<qsizetype>(m_window->range.location + std::min<qsizetype>(growth, 0) - slack, 0);
        const qsizetype end = std::min(m_window->range.end() + std::max<qsizetype>(growth, 0) + slack, count);
        if (end < start)
            return Span{start, 0};
        return Span{start, end - start};
    }
    if (!caret) {
        if (count <= blind)
            return Span{0, count};
        return std::nullopt;
    }
    const qsizetype c = std::clamp<qsizetype>(*caret, 0, count);
    const qsizetype start = std::max<qsizetype>(c - (m_length + margin), 0);
    const qsizetype end = std::min(c + margin, count);
    return Span{start, end - start};
}

Watch::Status Watch::feed(const QString& text, qsizetype at, qsizetype count, std::optional<qsizetype> caret)
{
    if (m_over)
        return Status::gone;
    ++m_reads;
    m_edited = false;
    if (!m_window || !m_place)
        return look(text, at, count, caret);
    return keep(text, at, count);
}

Watch::Status Watch::look(const QString& text, qsizetype at, qsizetype count, std::optional<qsizetype> caret)
{
    const std::vector<Token> found = tokens(text);
    if (m_pasted.empty() || found.empty() ||
        static_cast<qint64>(m_pasted.size()) * static_cast<qint64>(found.size()) > maxCells)
        return Status::looking;
    std::optional<int> near;
    if (caret) {
        int index = 0;
        while (index < static_cast<int>(found.size()) && at + found[static_cast<size_t>(index)].range.location < *caret)
            ++index;
        near = index;
    }
    const auto [place, twice] = locate(m_pasted, found, near);
    if (place.start >= place.end)
        return Status::looking;

    std::optional<qsizetype> start;
    std::optional<qsizetype> end;
    const size_t steps = place.ops.size();
    for (size_t k = 0; k < steps; ++k) {
        const Op& op = place.ops[k];
        if (op.step != Step::same && op.step != Step::changed)
            return Status::looking;
        const Token& pasted = m_pasted[static_cast<size_t>(*op.d)];
        const Token& seen = found[static_cast<size_t>(*op.f)];
        const qsizetype length = pasted.text.size();
        const bool first = k == 0;
        const bool last = k + 1 == steps;
        if (op.step == Step::same) {
            if (first)
                start = seen.range.location;
            if (last)
                end = seen.range.end();
        } else if (first) {
            if (seen.text.endsWith(pasted.text)) {
                start = seen.range.end() - length;
                if (last)
                    end = seen.range.end();
            } else if (last && seen.text.startsWith(pasted.text)) {
                start = seen.range.location;
                end = seen.range.location + length;
            } else {
                return Status::looking;
            }
        } else if (last) {
            if (!seen.text.startsWith(pasted.text))
                return Status::looking;
            end = seen.range.location + length;
        } else {
            return Status::looking;
        }
    }
    if (!start || !end || *start >= *end)
        return Status::looking;
    const Span where{at + *start, *end - *start};
    if (caret) {
        if (std::abs(where.end() - *caret) > caretSlack)
            return Status::looking;
    } else if (twice) {
        return Status::looking;
    }
    m_place = where;
    m_typedBefore = 0;
    m_typedAfter = 0;
    m_count = count;
    m_last = text.sliced(*start, *end - *start);
    m_window = around(where, text, at);
    return Status::following;
}

Watch::Status Watch::keep(const QString& text, qsizetype at, qsizetype count)
{
    const qsizetype w = m_window->range.location;
    const qsizetype x = m_window->range.end();
    const qsizetype growth = count - m_count;
    Moved moved{*m_place, m_typedBefore, m_typedAfter};
    bool placed = false;

    if (growth == 0 || m_place->end() < x) {
        if (const auto same = sliceOf(text, at, w, x); same && *same == m_window->text) {
            m_count = count;
            return Status::following;
        }
    }
    if (growth != 0 && w < m_place->location) {
        if (const auto shifted = sliceOf(text, at, w + growth, x + growth); shifted && *shifted == m_window->text) {
            m_edited = true;
            moved.place.location += growth;
            placed = true;
        }
    }
    if (!placed) {
        const auto now = sliceOf(text, at, w, std::max(x + growth, w));
        if (!now)
            return Status::skipped;
        m_edited = true;
        const auto [head, tail] = common(m_window->text, *now);
        moved = follow(w + head, x - tail, w + now->size() - tail, text, at);
    }

    m_count = count;
    const qsizetype r = moved.place.location - at;
    const bool gone = r < 0 || moved.place.length - moved.before - moved.after <= 0 ||
                      text.size() < r + moved.place.length ||
                      tokens(QStringView(text).sliced(r, moved.place.length)).empty();
    if (gone) {
        m_over = true;
        m_place.reset();
        m_window.reset();
        m_typedBefore = 0;
        m_typedAfter = 0;
        return Status::gone;
    }
    m_place = moved.place;
    m_typedBefore = moved.before;
    m_typedAfter = moved.after;
    const QString now = text.sliced(r, moved.place.length);
    if (recognisable(now))
        m_last = now;
    m_window = around(moved.place, text, at);
    return Status::following;
}

Watch::Moved Watch::follow(qsizetype from, qsizetype to, qsizetype now, const QString& text, qsizetype at) const
{
    const qsizetype s = m_place->location;
    const qsizetype e = m_place->end();
    const qsizetype before = m_typedBefore;
    const qsizetype after = m_typedAfter;
    const qsizetype cs = s + before;
    const qsizetype ce = e - after;
    const qsizetype shift = now - to;
    const int words = static_cast<int>(m_pasted.size());
    auto field = [&](qsizetype p, qsizetype q) -> QStringView {
        const qsizetype lo = std::clamp<qsizetype>(p - at, 0, text.size());
        const qsizetype hi = std::clamp<qsizetype>(q - at, lo, text.size());
        return QStringView(text).sliced(lo, hi - lo);
    };
    // The paste may take back as many typed words as it lost.
    auto allowance = [&](QStringView core) { return std::max(words - static_cast<int>(tokens(core).size()), 0); };

    if (to < s)
        return {{s + shift, e - s}, before, after};
    if (from > e)
        return {*m_place, before, after};
    if (cs >= to) {
        const qsizetype coreStart = cs + shift;
        const QStringView core = field(coreStart, ce + shift);
        const bool joined = !core.isEmpty() && !isBlank(core.front());
        const qsizetype typed = typedOn(reversed(field(std::min(from, s), coreStart)), allowance(core), joined);
        return {{coreStart - typed, e + shift - (coreStart - typed)}, typed, after};
    }
    if (from >= ce) {
        const QStringView core = field(cs, ce);
        const bool joined = !core.isEmpty() && !isBlank(core.back());
        const qsizetype typed = typedOn(field(ce, std::max(e + shift, now)), allowance(core), joined);
        return {{s, ce + typed - s}, before, typed};
    }
    qsizetype newBefore = before;
    qsizetype newAfter = after;
    if (from < cs)
        newBefore = std::max<qsizetype>(from - s, 0);
    if (ce < to)
        newAfter = std::max<qsizetype>(e - to, 0);
    const qsizetype start = std::min(from, cs) - newBefore;
    const qsizetype end = std::max(ce + shift, now) + newAfter;
    return {{start, end - start}, newBefore, newAfter};
}

qsizetype Watch::typedOn(QStringView units, int words, bool joined)
{
    const qsizetype size = units.size();
    qsizetype n = 0;
    if (joined)
        while (n < size && !isBlank(units[n]))
            ++n;
    if (words <= 0)
        return n;
    for (int counted = 0; counted < words; ++counted) {
        qsizetype p = n;
        while (p < size && isBlank(units[p]) && !isLineEnd(units[p]))
            ++p;
        if (p < size && isLineEnd(units[p]))
            return n;
        const qsizetype wordStart = p;
        while (p < size && !isBlank(units[p]))
            ++p;
        if (p == n)
            return n;
        if (p == wordStart)
            return p;
        n = p;
    }
    return n;
}

std::pair<qsizetype, qsizetype> Watch::common(QStringView a, QStringView b)
{
    const qsizetype shorter = std::min(a.size(), b.size());
    qsizetype head = 0;
    while (head < shorter && a[head] == b[head])
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    return {head, tail};
}

Watch::Window Watch::around(Span place, const QString& text, qsizetype at)
{
    const qsizetype start = std::max(place.location - margin, at);
    const qsizetype end = std::min(place.end() + margin, at + text.size());
    return {{start, end - start}, text.sliced(start - at, end - start)};
}

Watch Watch::inCharacters(QStringView whole) const
{
    Watch counted = *this;
    const auto characters = [&](qsizetype unit) { return Text::utf16ToCodePoints(whole, unit); };
    const auto inside = [&](qsizetype unit) { return unit > 0 && unit < whole.size() && whole[unit].isLowSurrogate(); };
    if (m_place) {
        const qsizetype start = characters(m_place->location);
        const qsizetype end = characters(m_place->end());
        counted.m_place = Span{start, end - start};
        counted.m_typedBefore = characters(m_place->location + m_typedBefore) - start;
        counted.m_typedAfter = end - characters(m_place->end() - m_typedAfter);
    }
    if (m_window) {
        // A window that cuts a character in two takes the whole character.
        qsizetype start = m_window->range.location;
        qsizetype end = std::min(m_window->range.end(), whole.size());
        if (inside(start))
            --start;
        if (inside(end))
            ++end;
        const qsizetype from = characters(start);
        counted.m_window =
            Window{{from, characters(end) - from}, Text::oneUnitPerCodePoint(whole.sliced(start, end - start))};
    }
    counted.m_count = characters(m_count);
    return counted;
}

bool Watch::holds(const QString& text, qsizetype at, qsizetype count) const
{
    if (!m_window)
        return true;
    for (const qsizetype shift : {qsizetype(0), count - m_count}) {
        const auto seen = sliceOf(text, at, m_window->range.location + shift, m_window->range.end() + shift);
        if (seen && *seen == m_window->text)
            return true;
    }
    return false;
}

bool Watch::recognisable(QStringView text) const
{
    const std::vector<Token> found = tokens(text);
    if (m_pasted.empty() || found.empty() ||
        static_cast<qint64>(m_pasted.size()) * static_cast<qint64>(found.size()) > maxCells)
        return false;
    const Located located = locate(m_pasted, found, std::nullopt);
    const auto same = std::count_if(located.place.ops.begin(), located.place.ops.end(),
                                    [](const Op& op) { return op.step == Step::same; });
    const qsizetype missing = static_cast<qsizetype>(m_pasted.size()) - same;
    return missing <= std::max<qsizetype>(static_cast<qsizetype>(m_pasted.size()), 6) / 2;
}

std::optional<Reading> Watch::reading(const std::vector<WordList::Word>& words, const WordRules::Entries& entries,
                                      const Judge& judge, const QDateTime& at) const
{
    if (!m_last)
        return std::nullopt;
    return read(m_delivered, *m_last, words, entries, judge, at);
}

} // namespace tolva::Correction
