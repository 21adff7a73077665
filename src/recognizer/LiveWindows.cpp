#include "LiveWindows.h"

#include <algorithm>
#include <cmath>

namespace tolva::recognizer {

namespace {

QString folded(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            out += c.toCaseFolded();
    return out;
}

double middle(const SpokenWord& w) { return (w.start + w.end) / 2.0; }

/// Whether two words begin with the same letter, case and punctuation aside: as far as letters tell, with the
/// same sound.
bool beginsAlike(const SpokenWord& a, const SpokenWord& b)
{
    const QString x = folded(a.text), y = folded(b.text);
    return !x.isEmpty() && !y.isEmpty() && x.front() == y.front();
}

/// Whether two readings heard the same word: the same text, case and punctuation aside, begun at about one time.
bool sameWord(const SpokenWord& a, const SpokenWord& b, double tolerance = 0.4)
{
    return std::fabs(a.start - b.start) <= tolerance && folded(a.text) == folded(b.text);
}

} // namespace

LiveWindows::LiveWindows(WindowPolicy policy, Reader reader, Voice voice)
    : m_policy(policy), m_reader(std::move(reader)), m_voice(std::move(voice))
{
}

bool LiveWindows::due(double available) const { return !m_finished && available - m_start >= m_policy.length; }

std::vector<SpokenWord> LiveWindows::step(double available)
{
    if (!due(available))
        return {};
    return read(m_start + m_policy.length, m_policy.finalMargin, false);
}

std::vector<SpokenWord> LiveWindows::finish(double available)
{
    std::vector<SpokenWord> out;
    while (due(available)) {
        auto more = step(available);
        out.insert(out.end(), more.begin(), more.end());
    }
    if (m_finished)
        return out;
    if (available > m_start) {
        // What was read while the speaker paused stands when nothing was said since; otherwise the words are
        // awaited, and the last window is the short one.
        std::optional<std::vector<SpokenWord>> ahead;
        if (m_ahead && m_voice && m_voice(m_ahead->end, available) < quietVoice) {
            m_start = std::max(m_start, m_ahead->start);
            ahead = std::move(m_ahead->words);
        } else {
            m_start = lastStart(available);
        }
        auto more = read(available, 0.0, true, std::move(ahead));
        out.insert(out.end(), more.begin(), more.end());
    }
    m_finished = true;
    return out;
}

double LiveWindows::lastStart(double available) const
{
    // When the last final word is followed by a pause, a short one, the last window begins in it rather than a
    // couple of seconds before, since reading takes time.
    if (!m_voice || m_words.empty())
        return m_start;
    const double after = m_words.back().end;
    double resumes = after;
    while (resumes < available && m_voice(resumes, resumes + voiceFrame) <= 0.0)
        resumes += voiceFrame;
    if (resumes - after >= pause && resumes - after <= longPause && resumes < available)
        return std::max(m_start, (after + resumes) / 2.0);
    return m_start;
}

bool LiveWindows::aheadHolds(double available) const
{
    return m_ahead && m_voice && m_voice(m_ahead->end, available) < quietVoice;
}

bool LiveWindows::readAheadDue(double available) const
{
    if (m_finished || !m_voice || due(available) || available - m_start < 2 * pause)
        return false;
    // Only the last window was read ahead, and the speaker went on: now the whole window up to the pause.
    if (m_ahead && m_ahead->start > m_start && !aheadHolds(available))
        return true;
    const double since = m_ahead ? m_ahead->end : m_start;
    return m_voice(available - pause, available) < quietVoice && m_voice(since, available - pause) >= 2 * quietVoice;
}

std::vector<SpokenWord> LiveWindows::readAhead(double available)
{
    // The stream may end in this pause: what `finish` would read then, the short last window, is read first, so
    // that the words are ready the sooner. The whole window, up to the pause, is read only once the speaker goes
    // on, for the words before the pause.
    double end = available;
    std::optional<Ahead> shorter;
    if (m_ahead && m_ahead->start > m_start && !aheadHolds(available)) {
        end = m_ahead->end;
        shorter = std::move(m_ahead);
    } else if (const double start = lastStart(available); start > m_start) {
        m_ahead = Ahead{available, m_reader(start, available), start};
        return {};
    }
    // The speaker paused, so the words before the pause are whole: when the window holds enough of them they
    // are final now, and what is left to read when the stream ends is short.
    const double start = m_start;
    auto words = m_reader(start, end);
    std::vector<SpokenWord> finals;
    if (m_policy.finalAtPause > 0.0 && end - start >= m_policy.finalAtPause)
        finals = read(end, pause - endLatitude, false, words);
    // The last window alone, read first, may have heard a word that the whole window missed.
    if (shorter)
        fillFrom(shorter->words, shorter->start);
    m_ahead = Ahead{end, std::move(words), start};
    return finals;
}

std::vector<SpokenWord> LiveWindows::read(double end, double margin, bool last,
                                          std::optional<std::vector<SpokenWord>> ahead)
{
    m_ahead.reset();
    auto window = ahead ? std::move(*ahead) : m_reader(m_start, end);
    // Now and then the model hears nothing at all of a window cut out of the middle of speech, and seldom of the
    // same speech read from another start between two words: such a window is read once more from there. The
    // last one too, or the take's last words would be lost.
    double begun = m_start;
    if (window.empty() && m_voice && m_voice(m_start, end) >= 2 * m_policy.guardVoice)
        if (const auto other = otherStart()) {
            window = m_reader(*other, end);
            begun = *other;
        }
    window = sorted(std::move(window));
    fillFrom(window, begun);
    std::size_t first = m_words.empty() ? 0
                                        : resumeAfter(window, m_words.back(), 0.4,
                                                      m_words.size() > 1 ? &m_words[m_words.size() - 2] : nullptr);
    // The last final word heard again after a pause is the same word, however long the pause, when its sound and
    // its place in the take say so; found again where it was, or after the word before it, it is skipped above.
    // Else its place: nothing was said between the two, and here too it follows the word before it, or it had no
    // voice of its own. Its sound: the same word, or one that begins as it does where the word before the pause
    // had too little voice to be more than that first sound, beside what the word before it takes in here; the
    // word heard whole now is the one kept. A word said again after a hesitation has its voice, and both are kept.
    if (m_voice && first < window.size() && !m_words.empty()) {
        SpokenWord& last = m_words.back();
        const SpokenWord& again = window[first];
        const QString was = folded(last.text), is = folded(again.text);
        const double own = m_voice(last.start, last.end);
        const bool nothingBetween = again.start <= last.end || voiceApart(last.end, again.start) < quietVoice;
        const bool inPlace = m_words.size() > 1 && first > 0 && quietAfter(last) &&
                             sameWord(window[first - 1], m_words[m_words.size() - 2]);
        // One of the two without voice of its own: the model wrote a word in the quiet, or dated the word before
        // the pause after it.
        const bool voiceless =
            again.start - last.end >= pause && (own < quietVoice || m_voice(again.start, again.end) < quietVoice);
        // Of its voice, what the word before it here does not take in.
        const double from = first > 0 ? std::max(last.start, window[first - 1].end) : last.start;
        const double unclaimed = from < last.end ? m_voice(from, last.end) : 0.0;
        const bool firstSound = beginsAlike(last, again) && onlyFirstSound(unclaimed, again);
        if (nothingBetween && was == is && voiceless) {
            ++first;
        } else if (nothingBetween && inPlace && firstSound) {
            last = again;
            ++first;
        }
    }
    // The last final word made final with less than a window's final margin after it, as the words before a pause
    // are: the model chose it without hearing what follows. Heard now at its time with speech before and after it,
    // as a word that begins as it does, it was heard in its context ("Close." that was "clubs", said after a
    // hesitation and read at the pause after it): that word takes its place. A reading begun in the pause before
    // the word hears it with nothing before it, no better.
    if (m_voice && first > 0 && !m_words.empty() && m_words.back().end > m_finalUntil - m_policy.finalMargin &&
        m_voice(m_finalUntil, end) >= soundVoice) {
        SpokenWord& ended = m_words.back();
        const SpokenWord& again = window[first - 1];
        const bool heardAsItWas =
            std::any_of(window.begin(), window.end(), [&](const SpokenWord& w) { return sameWord(w, ended); });
        if (!heardAsItWas && folded(again.text) != folded(ended.text) && again.start < ended.end &&
            again.end > ended.start && std::fabs(again.start - ended.start) <= 0.4 && beginsAlike(ended, again) &&
            m_voice(begun, again.start - pause) > 0.0 && m_voice(again.end, end) >= soundVoice)
            ended = again;
    }
    if (first < window.size() && !m_words.empty()) {
        SpokenWord& last = m_words.back();
        const SpokenWord& again = window[first];
        // The last final word not heard again as it was, but a word that begins as it does, at its time and
        // before it ends: the same sound, heard now with more after it ("For" that is "Four"). "ill" heard again
        // as "ill-disposed" keeps it and takes the rest.
        const bool lastFound = first > 0 && sameWord(window[first - 1], last);
        const SpokenWord after = rest(again, last);
        if (after.text == again.text && !lastFound && again.start < last.end &&
            std::fabs(again.start - last.start) <= 0.4 && beginsAlike(last, again)) {
            last = again;
            ++first;
        } else {
            window[first] = after;
        }
    }
    // Of the new words, none that is only the first sound of the next one, written before a pause.
    for (std::size_t i = first; m_voice && i + 1 < window.size();) {
        const SpokenWord* before = i > 0 ? &window[i - 1] : m_words.empty() ? nullptr : &m_words.back();
        if (firstSoundOf(window[i], window[i + 1], before))
            window.erase(window.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    // A window that ends in a long pause cut no word: the words before the pause are whole, and final as when
    // the window is read while the speaker pauses. Left open, the next window, which hears the pause from well
    // before it, may take the last of them for part of the word before it.
    double limit = end - margin;
    if (!last && m_voice && margin > pause - endLatitude && m_voice(end - pause, end - pause + longPause) < quietVoice)
        limit = end - (pause - endLatitude);
    std::vector<SpokenWord> finals;
    // The guard looks for speech without words only up to the first word that is not final: a word that
    // straddles the limit is not a gap, and reading its stretch alone would put in a piece of it.
    double guarded = limit;
    for (std::size_t i = first; i < window.size(); ++i) {
        if (!last && window[i].end > limit) {
            guarded = std::min(limit, window[i].start);
            break;
        }
        finals.push_back(window[i]);
    }
    // Nor before the last final word as this window heard it: found again after a pause, though the model dated it
    // before the pause, it holds the voice there.
    double from = m_words.empty() ? m_start : std::max(m_start, m_words.back().end);
    if (!m_words.empty() && first > 0)
        from = std::max(from, window[first - 1].end);
    finals = guard(std::move(finals), from, guarded);
    m_words.insert(m_words.end(), finals.begin(), finals.end());
    if (!finals.empty())
        m_finalUntil = end;

    if (!last) {
        // A window without a new final word moves on by most of its length when it was silent, so
        // that a long pause is not read over and over. When the detector heard voice in it, the
        // model missed that speech: the next window starts elsewhere than this one and reads it again,
        // before the last final word, so that this is heard whole and found again, and so is the word after
        // it. Begun at that word's end, the window cut off the start of the next one.
        double fallback = std::max(m_start + 0.5, limit - m_policy.overlap);
        if (finals.empty() && m_voice && m_voice(from, limit) >= m_policy.guardVoice) {
            double again = from;
            if (const std::size_t n = m_words.size(); n > 0)
                again = n > 1 ? boundary(m_words[n - 2], m_words[n - 1]) : m_words[n - 1].start - 0.1;
            fallback = std::min(fallback, std::max(m_start + 0.5, again));
        }
        // Where no word tells where one ends, the detector's quietest moment near there does.
        if (finals.empty())
            fallback = quietest(std::max(m_start + 0.5, fallback - 1.0), fallback);
        const double next = finals.empty() ? fallback : nextStart(m_words, m_start, m_policy.overlap);
        m_start = std::max(next, m_start + 0.5);
    }
    return finals;
}

std::pair<double, double> LiveWindows::apartFromRunOn(double from, double to) const
{
    // The model may date a word's first sound a little after its voice begins, and its last one before its voice
    // ends: as much as a short pause runs on from either word.
    double a = from, b = to;
    while (a < b && a < from + pause && m_voice(a, a + voiceFrame) > 0.0)
        a += voiceFrame;
    while (b > a && b > to - pause && m_voice(b - voiceFrame, b) > 0.0)
        b -= voiceFrame;
    return {a, b};
}

double LiveWindows::voiceApart(double from, double to) const
{
    const auto [a, b] = apartFromRunOn(from, to);
    return b > a ? m_voice(a, b) : 0.0;
}

void LiveWindows::fillFrom(std::vector<SpokenWord> reading, double begun)
{
    if (!m_voice || m_words.empty() || reading.empty())
        return;
    reading = sorted(std::move(reading));
    // Only the final words that this reading may have heard again.
    std::size_t from = m_words.size();
    while (from > 0 && m_words[from - 1].end > begun - m_policy.overlap)
        --from;
    auto matched = [&](const SpokenWord& w) -> std::optional<std::size_t> {
        for (std::size_t k = from; k < m_words.size(); ++k)
            if (sameWord(w, m_words[k]))
                return k;
        return std::nullopt;
    };
    // The final word before the reading began holds its place for the words it heard first.
    std::optional<std::size_t> anchor;
    for (std::size_t k = from; k < m_words.size() && m_words[k].end <= begun; ++k)
        anchor = k;
    if (!anchor && from > 0 && m_words[from - 1].end <= begun)
        anchor = from - 1;
    std::vector<std::pair<std::size_t, std::vector<SpokenWord>>> insertions;
    std::vector<SpokenWord> run;
    for (const auto& w : reading) {
        const auto k = matched(w);
        if (!k) {
            run.push_back(w);
            continue;
        }
        // Words heard between two final words that follow each other, in the stretch between them, and with
        // voice of their own there: the window that made those words final missed them. Not a scrap of a word
        // that the reading's start cut, nor one of those two words heard again a little off its time.
        // A short word said after a pause may have only a frame of the detector's voice ("Ten" of "them. Ten of"):
        // that is enough where it stands apart from the voice that runs on from either final word. A word heard
        // after a pause that begins as the final word before it does, where that one had no voice of its own at the
        // pause's edge, is that word again: dated before the pause, or written for its first sound ("clubs. Close."
        // where "clubs" was dated at the end of "of").
        if (anchor && *k == *anchor + 1) {
            const SpokenWord &before = m_words[*anchor], &after = m_words[*k];
            const double gapFrom = before.end, gapTo = after.start;
            const auto [apartFrom, apartTo] = apartFromRunOn(gapFrom, gapTo);
            auto ownVoice = [&](const SpokenWord& r) {
                return m_voice(std::max(r.start, gapFrom), std::min(r.end, gapTo)) >= quietVoice ||
                       m_voice(std::max(r.start, apartFrom), std::min(r.end, apartTo)) > 0.0;
            };
            std::vector<SpokenWord> heard;
            for (auto& r : run)
                if (r.start >= gapFrom - endLatitude && r.end <= gapTo + endLatitude && middle(r) > gapFrom &&
                    middle(r) < gapTo && r.start > begun + endLatitude && folded(r.text) != folded(before.text) &&
                    folded(r.text) != folded(after.text) && ownVoice(r) &&
                    !firstSoundOf(before, r, *anchor > 0 ? &m_words[*anchor - 1] : nullptr))
                    heard.push_back(std::move(r));
            if (!heard.empty())
                insertions.emplace_back(*k, std::move(heard));
        }
        run.clear();
        anchor = k;
    }
    for (auto it = insertions.rbegin(); it != insertions.rend(); ++it)
        m_words.insert(m_words.begin() + static_cast<std::ptrdiff_t>(it->first), it->second.begin(), it->second.end());
}

std::vector<SpokenWord> LiveWindows::sorted(std::vector<SpokenWord> reading) const
{
    std::sort(reading.begin(), reading.end(),
              [](const SpokenWord& a, const SpokenWord& b) { return a.start < b.start; });
    // The model may write a word twice in a row, the first time for its first sound alone, in a quiet stretch:
    // that copy, without voice of its own where the second has it, is not a word.
    if (m_voice) {
        for (std::size_t i = 0; i + 1 < reading.size();) {
            if (folded(reading[i].text) == folded(reading[i + 1].text) &&
                m_voice(reading[i].start, reading[i].end) < quietVoice &&
                m_voice(reading[i + 1].start, reading[i + 1].end) >= quietVoice)
                reading.erase(reading.begin() + static_cast<std::ptrdiff_t>(i));
            else
                ++i;
        }
    }
    return reading;
}

bool LiveWindows::firstSoundOf(const SpokenWord& sound, const SpokenWord& whole, const SpokenWord* before) const
{
    // A speaker who stops to think may have begun the next word: the model then writes its first sound as a word of
    // its own at the pause's edge, and the word whole after the pause ("as" of "made as ... amiable"), or dates the
    // word before the pause and hears it again after it ("clubs." at the end of "of", then "Close."). Without voice
    // of its own beyond what the word before it takes in, with quiet after it up to a word that begins as it does
    // and has more voice than a first sound, it is that word. A short word said before the pause has its voice, and
    // stays.
    if (folded(sound.text) == folded(whole.text) || !beginsAlike(sound, whole) || whole.start - sound.end < pause ||
        voiceApart(sound.end, whole.start) >= quietVoice || m_voice(whole.start, whole.end) < soundVoice)
        return false;
    const double from = before ? std::max(sound.start, before->end) : sound.start;
    return from >= sound.end || m_voice(from, sound.end) < quietVoice;
}

bool LiveWindows::quietAfter(const SpokenWord& word) const
{
    // Its end may run on a little into the quiet after it ("C." followed by two frames of voice).
    return m_voice(word.end + endLatitude, word.end + endLatitude + pause) < quietVoice;
}

bool LiveWindows::onlyFirstSound(double voice, const SpokenWord& whole) const
{
    // Little voice, or well short of the whole word's: the detector counts whole frames, and the model may date a
    // first sound over the end of the word before it ("C.", dated 0.14 s with 0.16 s of voice, for the 0.6 s of
    // "clubs."; "minutes.", 0.19 s, for the 0.6 s of "meters").
    return voice < soundVoice || voice < m_voice(whole.start, whole.end) / 2.0;
}

std::optional<double> LiveWindows::otherStart() const
{
    // Between two final words: a second or so after the window's start, not past the last final word, so that
    // the model hears that word whole and it is found again; failing that, as far before the window's start.
    constexpr double later = 1.5, reach = 4.0;
    if (const auto forward = startNear(m_words, m_start + later, m_start + 0.5, m_start + m_policy.length))
        return forward;
    return startNear(m_words, m_start - later, m_start - reach, m_start - 0.5);
}

std::optional<double> LiveWindows::startNear(const std::vector<SpokenWord>& words, double target, double from,
                                             double to)
{
    // In a long pause, near its end: read from the middle of a second or more of quiet, the model may make words
    // of it.
    std::optional<double> best;
    for (std::size_t i = words.size(); i-- > 1;) {
        const SpokenWord &before = words[i - 1], &after = words[i];
        if (after.end < from)
            break;
        const double at = after.start - before.end > longPause ? after.start - endQuiet : boundary(before, after);
        if (at >= from && at <= to && (!best || std::fabs(at - target) < std::fabs(*best - target)))
            best = at;
    }
    return best;
}

std::vector<SpokenWord> LiveWindows::guard(std::vector<SpokenWord> finals, double from, double to)
{
    if (!m_voice || m_policy.guardVoice <= 0.0)
        return finals;
    for (const auto& [start, end] : gaps(finals, from, to, m_policy.guardVoice)) {
        if (m_voice(start, end) < m_policy.guardVoice)
            continue;
        // The stretch starts where the word before it ended, in its pause, and is read with a
        // little of the word after it so that this comes out whole and is not taken for a new
        // word; only what lies inside the stretch is kept.
        constexpr double margin = 0.3;
        auto inside = [&](std::vector<SpokenWord> words) {
            std::vector<SpokenWord> out;
            for (auto& w : sorted(std::move(words)))
                if (middle(w) > start + 0.05 && middle(w) < end) // not a scrap of the word before
                    out.push_back(std::move(w));
            return out;
        };
        // Words of the stretch's edges, heard again, are not said twice: their voice ran on past the times the
        // model gave them, and that is what made the stretch look empty.
        std::vector<SpokenWord> before = m_words, after;
        for (const auto& w : finals) {
            if (w.end <= start + 0.05)
                before.push_back(w);
            else if (w.start >= end - 0.05)
                after.push_back(w);
        }
        auto fresh = [&](std::vector<SpokenWord> words) {
            const std::size_t head = repeated(before, words);
            words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(head));
            words.resize(words.size() - repeated(words, after));
            // A word that runs into the word after the stretch and begins as it does is only its first sound.
            if (!words.empty() && !after.empty() && words.back().end > after.front().start - 0.05 &&
                beginsAlike(words.back(), after.front()))
                words.pop_back();
            return words;
        };
        auto found = fresh(inside(m_reader(start, end + margin)));
        // Speech still without words there, after a reading that gave nothing new or only some of it: read it
        // once more with as many of the words before it as a window holds, and keep the reading that found
        // more, with what the other heard where it found nothing. A stretch that follows a long pause is the model's
        // usual miss, and a few words before that pause did not bring it back.
        auto unheardGaps = [&](const std::vector<SpokenWord>& words) {
            std::vector<std::pair<double, double>> out;
            for (const auto& [a, b] : gaps(words, start, end, m_policy.guardVoice))
                if (m_voice(a, b) >= m_policy.guardVoice)
                    out.emplace_back(a, b);
            return out;
        };
        auto unheard = [&](const std::vector<SpokenWord>& words) { return !unheardGaps(words).empty(); };
        // The reading that found more, with the words another one heard where it left voice without words: each
        // may miss a different part of the stretch ("Unless to be" without "meters" before it, and "meters" alone).
        auto better = [&](std::vector<SpokenWord> found, std::vector<SpokenWord> other) {
            if (other.size() > found.size())
                std::swap(found, other);
            const auto missing = unheardGaps(found);
            for (const auto& w : other)
                for (const auto& [a, b] : missing)
                    if (middle(w) > a && middle(w) < b && w.start >= a - endLatitude && w.end <= b + endLatitude)
                        found.push_back(w);
            std::stable_sort(found.begin(), found.end(),
                             [](const SpokenWord& x, const SpokenWord& y) { return x.start < y.start; });
            return found;
        };
        if (unheard(found)) {
            std::vector<SpokenWord> context = m_words;
            for (const auto& w : finals)
                if (w.end <= start)
                    context.push_back(w);
            const double wide = contextStart(context, end + margin, m_policy.length);
            found = better(std::move(found), fresh(inside(m_reader(wide, end + margin))));
            // Both readings deaf to it: once more from another start between two words a second or so before it,
            // as a whole window that heard nothing is read again, and to a second later. Which readings the model
            // is deaf to depends on both ends: from the other start alone, it missed as much.
            constexpr double later = 1.0;
            if (unheard(found))
                if (const auto other =
                        startNear(context, start - 1.5, std::max(wide + 0.5, start - 4.0), start - 0.5)) {
                    found = better(std::move(found), fresh(inside(m_reader(*other, end + margin + later))));
                }
        }
        // A stretch right after the last final word, which was a word's first sound before a pause: as after a
        // window, that word heard whole takes its place ("minutes." for the "m" of "meters").
        if (!found.empty() && before.size() == m_words.size() && !m_words.empty()) {
            SpokenWord& last = m_words.back();
            const SpokenWord& again = found.front();
            if (again.start >= last.end && beginsAlike(last, again) &&
                onlyFirstSound(m_voice(last.start, last.end), again) && quietAfter(last) &&
                voiceApart(last.end, again.start) < quietVoice) {
                last = again;
                found.erase(found.begin());
            }
        }
        // In order of time, for the next stretch's words before and after it.
        finals.insert(finals.end(), found.begin(), found.end());
        std::stable_sort(finals.begin(), finals.end(),
                         [](const SpokenWord& a, const SpokenWord& b) { return a.start < b.start; });
    }
    return finals;
}

double LiveWindows::boundary(const SpokenWord& before, const SpokenWord& after)
{
    return before.end + std::max(0.0, after.start - before.end) / 2.0;
}

double LiveWindows::contextStart(const std::vector<SpokenWord>& words, double end, double length)
{
    // As much as a window holds: a few words before a long pause were not enough for the model.
    const double earliest = std::max(0.0, end - length);
    double best = earliest;
    for (std::size_t i = words.size(); i-- > 0;) {
        const double at = i == 0 ? words[0].start - 0.1 : boundary(words[i - 1], words[i]);
        if (at < earliest)
            break;
        best = at;
    }
    return best;
}

double LiveWindows::quietest(double from, double to) const
{
    if (!m_voice || to <= from)
        return to;
    constexpr double stepSeconds = 0.064, half = 0.1;
    double best = to, bestVoice = m_voice(to - half, to + half);
    for (double t = to - stepSeconds; t >= from; t -= stepSeconds) {
        const double v = m_voice(t - half, t + half);
        if (v < bestVoice - 1e-9) {
            best = t;
            bestVoice = v;
        }
    }
    return best;
}

std::size_t LiveWindows::resumeAfter(const std::vector<SpokenWord>& window, const SpokenWord& last, double tolerance,
                                     const SpokenWord* beforeLast)
{
    auto find = [&](const SpokenWord& word) {
        const QString key = folded(word.text);
        std::size_t best = window.size();
        double bestDistance = tolerance;
        for (std::size_t i = 0; i < window.size(); ++i) {
            const double distance = std::fabs(window[i].start - word.start);
            if (distance <= bestDistance && folded(window[i].text) == key) {
                best = i;
                bestDistance = distance;
            }
        }
        return best;
    };
    if (const std::size_t at = find(last); at < window.size())
        return at + 1;
    // After a long pause the model may place that word well after its time: found by the word before it, it is
    // the word that follows that one.
    const QString key = folded(last.text);
    if (beforeLast) {
        const std::size_t at = find(*beforeLast);
        if (at + 1 < window.size() && folded(window[at + 1].text) == key)
            return at + 2;
    }
    // Not found again: take what lies after it in time, except that same word heard a little later.
    std::size_t i = 0;
    while (i < window.size() && middle(window[i]) <= last.end)
        ++i;
    if (i < window.size() && folded(window[i].text) == key && window[i].start <= last.end + tolerance)
        ++i;
    return i;
}

std::size_t LiveWindows::repeated(const std::vector<SpokenWord>& first, const std::vector<SpokenWord>& second)
{
    constexpr std::size_t longest = 3;
    for (std::size_t k = std::min({longest, first.size(), second.size()}); k > 0; --k) {
        bool same = true;
        for (std::size_t i = 0; same && i < k; ++i)
            same = folded(first[first.size() - k + i].text) == folded(second[i].text);
        if (same)
            return k;
    }
    return 0;
}

SpokenWord LiveWindows::rest(const SpokenWord& word, const SpokenWord& last, double tolerance)
{
    // "ill" was final in one window and the next heard "ill-disposed": only "disposed" is new.
    const auto hyphen = word.text.indexOf(QLatin1Char('-'));
    if (hyphen <= 0 || hyphen + 1 >= word.text.size() || std::fabs(word.start - last.start) > tolerance ||
        folded(word.text.left(hyphen)) != folded(last.text))
        return word;
    return {std::max(word.start, last.end), std::max(word.end, last.end), word.text.mid(hyphen + 1)};
}

double LiveWindows::nextStart(const std::vector<SpokenWord>& finals, double current, double overlap)
{
    // A window that begins in the middle of speech, even between two words, now and then makes
    // the model miss everything after it; one that begins in a pause hardly ever does. So a pause
    // near the target is worth a second of distance; with none, the nearest boundary does.
    constexpr double pauseWorth = 6.0; // seconds of distance per second of pause
    constexpr double longestCounted = 0.25;
    const SpokenWord& last = finals.back();
    const double target = last.end - overlap;
    double best = last.end; // no usable boundary: go on right after the last final word
    double bestScore = -1e9;
    for (std::size_t i = finals.size(); i-- > 1;) {
        const double pause = std::max(0.0, finals[i].start - finals[i - 1].end);
        const double at = boundary(finals[i - 1], finals[i]);
        if (at <= current + 0.5)
            break;
        // Not in a long pause, though: after a second or more of quiet at its start the model tends to skip
        // the speech that follows, and reads it well with the words before the pause in front of it.
        if (pause > longPause)
            continue;
        const double score = pauseWorth * std::min(pause, longestCounted) - std::fabs(at - target);
        if (score > bestScore) {
            best = at;
            bestScore = score;
        }
    }
    return best;
}

std::vector<std::pair<double, double>> LiveWindows::gaps(const std::vector<SpokenWord>& words, double from, double to,
                                                         double shortest)
{
    std::vector<std::pair<double, double>> out;
    double at = from;
    auto take = [&](double until) {
        if (until - at >= shortest)
            out.emplace_back(at, until);
    };
    for (const auto& w : words) {
        take(std::min(w.start, to));
        at = std::max(at, w.end);
    }
    take(to);
    return out;
}

std::vector<SpokenSegment> LiveWindows::segments(const std::vector<SpokenWord>& words)
{
    std::vector<SpokenSegment> out;
    bool open = false;
    for (const auto& w : words) {
        if (!open) {
            out.push_back({w.start, w.end, w.text});
            open = true;
        } else {
            out.back().text += QLatin1Char(' ') + w.text;
            out.back().end = w.end;
        }
        const QChar tail = w.text.isEmpty() ? QChar() : w.text.back();
        if (tail == QLatin1Char('.') || tail == QLatin1Char('?') || tail == QLatin1Char('!') || tail == QChar(0x2026))
            open = false;
    }
    return out;
}

} // namespace tolva::recognizer
