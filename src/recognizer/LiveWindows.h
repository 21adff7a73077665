#pragma once

#include "platform/Transcriber.h"

#include <functional>
#include <optional>
#include <vector>

namespace tolva::recognizer {

/// How audio is cut into windows that the model reads whole.
struct WindowPolicy {
    double length = 8.0;       ///< seconds of a window read while more audio follows
    double finalMargin = 1.0;  ///< words must end this long before a window's end to be final
    double overlap = 2.0;      ///< the next window starts about this long before the last final word
    double guardVoice = 0.6;   ///< seconds of voice without a word that are read again on their own
    double finalAtPause = 4.0; ///< a window this long, read while the speaker pauses, makes its words final; 0: never
};

/// Follows a stream with overlapping windows, each read afresh, and joins their words.
///
/// A window's words that end well before its end are final, and so are those before a pause it ends in. The next
/// window starts between two words about `overlap` before the last final one, so that the model hears their context
/// again; in it the last final word is found again by text and time, and only what follows is taken.
/// Where the detector heard voice and no final word covers it, that stretch is read on its own,
/// since the model now and then skips a stretch of plain speech.
class LiveWindows {
public:
    /// Reads audio from `start` to `end` seconds and returns its words in stream time.
    using Reader = std::function<std::vector<SpokenWord>(double start, double end)>;
    /// Seconds of voice the detector heard between two times.
    using Voice = std::function<double(double start, double end)>;

    LiveWindows(WindowPolicy policy, Reader reader, Voice voice);

    /// Whether audio up to `available` seconds holds a whole window that has not been read.
    [[nodiscard]] bool due(double available) const;

    /// Reads the next whole window when one is due; returns the words that became final.
    std::vector<SpokenWord> step(double available);

    /// Reads what is left up to `available`, where the stream ends; every word is then final.
    std::vector<SpokenWord> finish(double available);

    /// Whether the speaker has just paused after saying something not yet read: then the open
    /// window can be read ahead, so that the words are ready as soon as the stream ends. Also when
    /// the speaker went on after a pause of which only the last window was read.
    [[nodiscard]] bool readAheadDue(double available) const;
    /// Reads the open window up to `available`: first only the last window that `finish` would read; once the
    /// speaker goes on, the whole window up to the pause. `finish` takes what was read when nothing was said
    /// after. Returns the words that became final: those before the pause, when the window is long enough.
    std::vector<SpokenWord> readAhead(double available);

    [[nodiscard]] const std::vector<SpokenWord>& words() const { return m_words; }
    [[nodiscard]] double windowStart() const { return m_start; }

    // The rules, as pure functions.

    /// The index of the first word of `window` that comes after `last`: found again by its text
    /// (case and punctuation aside) and a start within `tolerance`, else by time.
    /// When it is not, but `beforeLast` is and the next word has its text, after that one.
    [[nodiscard]] static std::size_t resumeAfter(const std::vector<SpokenWord>& window, const SpokenWord& last,
                                                 double tolerance = 0.4, const SpokenWord* beforeLast = nullptr);

    /// How many words, at most three, that end `first` begin `second` again (case and punctuation aside).
    [[nodiscard]] static std::size_t repeated(const std::vector<SpokenWord>& first,
                                              const std::vector<SpokenWord>& second);

    /// `word` as it follows `last`: when the model heard `last` joined to what came after it by a hyphen,
    /// only what comes after the hyphen.
    [[nodiscard]] static SpokenWord rest(const SpokenWord& word, const SpokenWord& last, double tolerance = 0.4);

    /// Where the window after `current` begins, given the words final so far (at least one):
    /// between two words about `overlap` before the last one's end, in a pause where there is one.
    [[nodiscard]] static double nextStart(const std::vector<SpokenWord>& finals, double current, double overlap);

    /// The start between two of `words`, from `from` to `to` seconds, nearest `target`: in the middle of their
    /// pause, or near the end of a long one. None when no two words have a boundary there.
    [[nodiscard]] static std::optional<double> startNear(const std::vector<SpokenWord>& words, double target,
                                                         double from, double to);

    /// Where a window begins between two words: in the middle of their pause.
    [[nodiscard]] static double boundary(const SpokenWord& before, const SpokenWord& after);

    /// Where a read that ends at `end` begins to hear as many of `words` before it as `length` seconds allow:
    /// at the earliest boundary between two of them within reach, else `length` before `end`.
    [[nodiscard]] static double contextStart(const std::vector<SpokenWord>& words, double end, double length);

    /// Stretches between `from` and `to` not covered by `words`, at least `shortest` long.
    [[nodiscard]] static std::vector<std::pair<double, double>> gaps(const std::vector<SpokenWord>& words, double from,
                                                                     double to, double shortest);

    /// Sentences: a segment closes after a word that ends with . ? ! or …
    [[nodiscard]] static std::vector<SpokenSegment> segments(const std::vector<SpokenWord>& words);

private:
    /// Reads the open window up to `end`; words that end `margin` before it are final, and `last` reads it all.
    std::vector<SpokenWord> read(double end, double margin, bool last,
                                 std::optional<std::vector<SpokenWord>> ahead = {});
    std::vector<SpokenWord> guard(std::vector<SpokenWord> finals, double from, double to);
    /// The words of a reading in order of time, without a copy the model wrote for a word's first sound.
    [[nodiscard]] std::vector<SpokenWord> sorted(std::vector<SpokenWord> reading) const;
    /// Whether `sound`, written before a pause after `before`, is only the first sound of `whole`, heard after it.
    [[nodiscard]] bool firstSoundOf(const SpokenWord& sound, const SpokenWord& whole,
                                    const SpokenWord* before = nullptr) const;
    /// Whether a word with `voice` seconds of voice of its own, before a pause, is only the first sound of `whole`.
    [[nodiscard]] bool onlyFirstSound(double voice, const SpokenWord& whole) const;
    /// Whether the speaker paused after `word`: a short pause of quiet once its end has run on.
    [[nodiscard]] bool quietAfter(const SpokenWord& word) const;
    /// Puts in the words of `reading`, begun at `begun` seconds, that it heard between two final words where
    /// these have a gap with voice in it.
    void fillFrom(std::vector<SpokenWord> reading, double begun);
    /// Seconds of voice between `from` and `to`, apart from what runs on from the words at either end.
    [[nodiscard]] double voiceApart(double from, double to) const;
    /// The stretch between `from` and `to` left when what runs on from the words at either end is taken off.
    [[nodiscard]] std::pair<double, double> apartFromRunOn(double from, double to) const;
    /// Where a window that heard nothing is read again: between two final words, away from its start.
    [[nodiscard]] std::optional<double> otherStart() const;
    /// The time between `from` and `to` with the least voice around it; `to` when it is all alike.
    [[nodiscard]] double quietest(double from, double to) const;
    /// Where the last window begins when the stream ends at `available` with nothing read ahead.
    [[nodiscard]] double lastStart(double available) const;
    /// Whether what was read ahead still holds: nothing was said after it.
    [[nodiscard]] bool aheadHolds(double available) const;

    WindowPolicy m_policy;
    Reader m_reader;
    Voice m_voice;
    static constexpr double quietVoice = 0.05;  // seconds of voice that still count as none
    static constexpr double pause = 0.3;        // seconds of quiet after which the speaker has paused
    static constexpr double longPause = 1.0;    // seconds of quiet at a window's start after which the model may
                                                // skip the speech that follows
    static constexpr double voiceFrame = 0.032; // the voice detector's step
    static constexpr double endLatitude = 0.1;  // a word's end may run this far into the quiet after it
    static constexpr double endQuiet = 0.2;     // seconds of a long pause that a window begun in it holds
    static constexpr double soundVoice = 0.15;  // seconds of voice of a word that may be only its first sound

    struct Ahead {
        double end = 0.0;
        std::vector<SpokenWord> words;
        double start = 0.0; ///< where the reading began
    };
    std::optional<Ahead> m_ahead;
    std::vector<SpokenWord> m_words;
    double m_finalUntil = 0.0; ///< the end of the reading that made the last final word final
    double m_start = 0.0;
    bool m_finished = false;
};

} // namespace tolva::recognizer
