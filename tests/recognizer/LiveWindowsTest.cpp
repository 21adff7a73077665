#include "recognizer/LiveWindows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using tolva::SpokenWord;
using tolva::recognizer::LiveWindows;
using tolva::recognizer::WindowPolicy;

namespace {

SpokenWord word(double start, double end, const char* text) { return {start, end, QString::fromUtf8(text)}; }

std::string texts(const std::vector<SpokenWord>& words)
{
    QStringList out;
    for (const auto& w : words)
        out << w.text;
    return out.join(QLatin1Char(' ')).toStdString();
}

/// A talker who says a short word every half second, the same few words over and over, so that
/// a word cannot be found again by its text alone.
std::vector<SpokenWord> talk(double seconds)
{
    static const char* names[] = {"the", "cat", "the", "dog", "and", "the", "bird."};
    std::vector<SpokenWord> out;
    for (int k = 0; 0.5 * k + 0.4 <= seconds; ++k)
        out.push_back(word(0.5 * k + 0.1, 0.5 * k + 0.4, names[k % 7]));
    return out;
}

/// Reads like the model: words wholly inside the window, with times a little off that differ
/// from window to window; a word cut by either edge comes out garbled.
struct FakeModel {
    explicit FakeModel(std::vector<SpokenWord> said, std::pair<double, double> missed = {-1, -1})
        : truth(std::move(said)), skipped(missed)
    {
    }

    std::vector<SpokenWord> truth;
    std::pair<double, double> skipped; // words here are missed when a whole window is read
    std::vector<std::pair<double, double>> reads;

    std::pair<double, double> deaf{-1, -1}; // a read that starts here hears nothing at all

    std::vector<SpokenWord> operator()(double start, double end)
    {
        reads.emplace_back(start, end);
        if (start > deaf.first && start < deaf.second)
            return {};
        const double jitter = 0.06 * std::sin(start * 7.0);
        std::vector<SpokenWord> out;
        for (const auto& w : truth) {
            if (w.end <= start || w.start >= end)
                continue;
            if (end - start > 3.0 && w.start >= skipped.first && w.end <= skipped.second)
                continue;
            if (w.start < start || w.end > end)
                out.push_back({std::max(w.start, start), std::min(w.end, end), QStringLiteral("garbled")});
            else
                out.push_back({w.start + jitter, w.end + jitter, w.text});
        }
        return out;
    }
};

double voiceOf(const std::vector<SpokenWord>& truth, double start, double end)
{
    double voiced = 0;
    for (const auto& w : truth)
        voiced += std::max(0.0, std::min(end, w.end) - std::max(start, w.start));
    return voiced;
}

/// The words of windows over `truth` read as it arrives, in 20 ms steps, then finished at `seconds`.
template <class Reader>
std::vector<SpokenWord> readWhole(Reader&& reader, const std::vector<SpokenWord>& truth, double seconds)
{
    LiveWindows windows(WindowPolicy{}, std::forward<Reader>(reader),
                        [&](double a, double b) { return voiceOf(truth, a, b); });
    for (double t = 0.02; t <= seconds; t += 0.02)
        windows.step(t);
    windows.finish(seconds);
    return windows.words();
}

/// Reads `windows` as the engine does while audio arrives in 20 ms steps up to `end`: a whole window when one is
/// due, else ahead while the speaker pauses; then finishes there. Returns the words that the read-aheads made final.
std::vector<SpokenWord> readLive(LiveWindows& windows, double end)
{
    std::vector<SpokenWord> ahead;
    for (double t = 0.02; t <= end; t += 0.02) {
        if (windows.due(t)) {
            windows.step(t);
        } else if (windows.readAheadDue(t)) {
            auto finals = windows.readAhead(t);
            ahead.insert(ahead.end(), finals.begin(), finals.end());
        }
    }
    windows.finish(end);
    return ahead;
}

} // namespace

TEST(LiveWindows, JoinsOverlappingWindowsWithoutLosingOrRepeatingWords)
{
    for (double seconds : {3.0, 8.0, 8.7, 15.2, 31.0, 64.3}) {
        FakeModel model(talk(seconds));
        LiveWindows windows(WindowPolicy{}, std::ref(model), {});
        std::vector<SpokenWord> reported;
        // Audio arrives in 20 ms steps, as from a microphone.
        for (double t = 0.02; t <= seconds + 1e-9; t += 0.02) {
            auto more = windows.step(t);
            reported.insert(reported.end(), more.begin(), more.end());
        }
        auto rest = windows.finish(seconds);
        reported.insert(reported.end(), rest.begin(), rest.end());
        EXPECT_EQ(texts(windows.words()), texts(model.truth)) << seconds << " s";
        EXPECT_EQ(texts(reported), texts(model.truth)) << seconds << " s";
        for (std::size_t i = 1; i < model.reads.size(); ++i)
            EXPECT_GT(model.reads[i].first, model.reads[i - 1].first);
        for (const auto& [start, end] : model.reads)
            EXPECT_LE(end - start, 8.0 + 1e-9);
    }
}

TEST(LiveWindows, AFileReadAllAtOnceGivesTheSameWords)
{
    FakeModel model(talk(40.0));
    LiveWindows windows(WindowPolicy{}, std::ref(model), {});
    windows.finish(40.0);
    EXPECT_EQ(texts(windows.words()), texts(model.truth));
}

TEST(LiveWindows, TheGuardReadsAgainWhereVoiceHasNoWords)
{
    const auto truth = talk(20.0);
    for (bool voice : {true, false}) {
        FakeModel model(truth, {10.0, 11.5});
        LiveWindows windows(WindowPolicy{}, std::ref(model),
                            voice ? LiveWindows::Voice([&](double a, double b) { return voiceOf(truth, a, b); })
                                  : LiveWindows::Voice([](double, double) { return 0.0; }));
        windows.finish(20.0);
        if (voice) {
            EXPECT_EQ(texts(windows.words()), texts(truth));
        } else {
            EXPECT_EQ(windows.words().size(), truth.size() - 3); // the three words in the skipped stretch
        }
    }
}

TEST(LiveWindows, AWordAcrossTheFinalLimitIsNotTakenForSpeechWithoutWords)
{
    // "conference" runs from 6.1 s to 7.4 s, across the first window's final limit at 7 s: its voice before the
    // limit is no stretch the model skipped, and reading that alone would put in a piece of the word.
    auto truth = talk(6.0);
    truth.push_back(word(6.1, 7.4, "conference"));
    for (const auto& w : talk(8.0))
        truth.push_back(word(w.start + 7.6, w.end + 7.6, qPrintable(w.text)));
    FakeModel model(truth);
    EXPECT_EQ(texts(readWhole(std::ref(model), truth, 15.6)), texts(truth));
}

TEST(LiveWindows, AWindowThatHeardNothingOfTheSpeechIsReadAgain)
{
    const auto truth = talk(30.0);
    // Starting in some places, the model hears nothing of the window at all.
    for (auto deaf :
         {std::make_pair(4.0, 5.0), std::make_pair(5.5, 6.5), std::make_pair(9.0, 10.0), std::make_pair(20.0, 21.5)}) {
        FakeModel model(truth);
        model.deaf = deaf;
        EXPECT_EQ(texts(readWhole(std::ref(model), truth, 30.0)), texts(truth)) << deaf.first;
    }
}

TEST(LiveWindows, AWindowThatHeardNothingIsReadOnceMoreFromAnotherStartBetweenFinalWords)
{
    // A model that hears nothing of a window begun in a short stretch; the stretches fall where windows begin.
    const auto truth = talk(30.0);
    for (const double deafAt : {5.0, 9.97, 15.04}) {
        FakeModel model(truth);
        model.deaf = {deafAt - 0.1, deafAt + 0.1};
        EXPECT_EQ(texts(readWhole(std::ref(model), truth, 30.0)), texts(truth)) << deafAt;
        const auto deaf = std::find_if(model.reads.begin(), model.reads.end(), [&](const auto& r) {
            return r.first > model.deaf.first && r.first < model.deaf.second;
        });
        ASSERT_TRUE(deaf != model.reads.end() && deaf + 1 != model.reads.end()) << deafAt;
        // Read again at once, to the same end, from between two words heard before and away from that start.
        const auto [again, end] = *(deaf + 1);
        EXPECT_DOUBLE_EQ(end, deaf->second) << deafAt;
        EXPECT_GE(again, deaf->first + 0.5) << deafAt;
        const bool betweenWords = std::any_of(truth.begin(), truth.end(), [&](const SpokenWord& w) {
            return again > w.end - 0.1 && again < w.end + 0.2 && w.end < deaf->second - 1.0;
        });
        EXPECT_TRUE(betweenWords) << deafAt << ": " << again;
    }
}

TEST(LiveWindows, AStretchThatTheGuardsReadingsMissedIsReadOnceMoreFromAnotherStart)
{
    // The model misses three words in every window, in a reading of their stretch alone and in one with as much
    // before it as a window holds; begun between two words a second or so before the stretch, it hears them.
    const auto truth = talk(20.0);
    FakeModel model(truth);
    auto reader = [&](double start, double end) {
        auto heard = model(start, end);
        if (start < 7.5 || start > 9.5)
            std::erase_if(heard, [](const SpokenWord& w) { return w.start >= 10.0 && w.end <= 11.5; });
        return heard;
    };
    EXPECT_EQ(texts(readWhole(reader, truth, 20.0)), texts(truth));
}

TEST(LiveWindows, TheGuardKeepsWhatEachOfItsReadingsHeardOfAStretch)
{
    // Whole windows miss four words from 10 s to 12 s. Read alone, the stretch gives its last two; read from a
    // start a second or so before it, its first two; read with as much before it as a window holds, nothing.
    const auto truth = talk(20.0);
    FakeModel model(truth);
    auto reader = [&](double start, double end) {
        auto heard = model(start, end);
        const bool alone = start > 9.8 && start<10.05, before = start> 8.0 && start < 9.8 && end - start < 7.9;
        std::erase_if(heard, [&](const SpokenWord& w) {
            const bool firstTwo = w.start >= 10.0 && w.end <= 11.0, lastTwo = w.start >= 11.0 && w.end <= 12.0;
            return (firstTwo && !before) || (lastTwo && !alone);
        });
        return heard;
    };
    EXPECT_EQ(texts(readWhole(reader, truth, 20.0)), texts(truth));
}

TEST(LiveWindows, AGuardsWordForTheFirstSoundOfTheWordAfterItsStretchIsNotWritten)
{
    // Whole windows skip three words; reading their stretch with a little of the word after it, the model also
    // writes a word for that one's first sound ("ill disposed. So Seven of clubs").
    const auto truth = talk(20.0);
    auto model = [&](double start, double end) {
        std::vector<SpokenWord> out;
        for (const auto& w : truth)
            if (w.start >= start && w.end <= end && (end - start < 3.0 || w.start < 10.0 || w.end > 11.5))
                out.push_back(w);
        if (end - start < 3.0 && start < 11.45 && end > 11.62)
            out.push_back(word(11.45, 11.62, "this"));
        return out;
    };
    LiveWindows windows(WindowPolicy{}, model, [&](double a, double b) { return voiceOf(truth, a, b); });
    windows.finish(20.0);
    EXPECT_EQ(texts(windows.words()), texts(truth));
}

TEST(LiveWindows, TheLastWindowIsReadOnceMoreWhenItHeardNothingOfTheSpeech)
{
    // The stream ends a few seconds after a window's start at which the model hears nothing, nor from the end of
    // the last final word: read ahead in the pause before the key comes up, or when the stream ends.
    const auto truth = talk(12.0);
    for (const bool aheadInPause : {false, true}) {
        SCOPED_TRACE(aheadInPause);
        FakeModel model(truth);
        std::vector<double> deafAt;
        auto reader = [&](double start, double end) {
            const bool deaf =
                std::any_of(deafAt.begin(), deafAt.end(), [&](double at) { return std::fabs(start - at) < 0.05; });
            return deaf ? std::vector<SpokenWord>{} : model(start, end);
        };
        LiveWindows windows(WindowPolicy{}, reader, [&](double a, double b) { return voiceOf(truth, a, b); });
        for (double t = 0.02; t <= 12.0; t += 0.02)
            windows.step(t);
        ASSERT_FALSE(windows.words().empty());
        deafAt = {windows.windowStart(), windows.words().back().end};
        const double release = truth.back().end + 0.5;
        if (aheadInPause) {
            ASSERT_TRUE(windows.readAheadDue(release));
            windows.readAhead(release);
        }
        windows.finish(release);
        EXPECT_EQ(texts(windows.words()), texts(truth));
    }
}

TEST(LiveWindows, SpeechAfterAHesitationIsReadAgainWithTheWordsBeforeIt)
{
    // Talk, a hesitation of 1.5 s, and talk again. As the model did on real speech: a read that begins in that
    // silence misses the first three seconds after it, and a short read that begins right at a word's end,
    // with no pause there, hears only the word it ends on, which is already known.
    for (double at : {12.0, 13.0, 14.0, 15.0, 16.0, 17.0}) {
        auto truth = talk(at);
        for (const auto& w : talk(30.0 - at - 1.5))
            truth.push_back(word(w.start + at + 1.5, w.end + at + 1.5, qPrintable(w.text)));
        const double resumes = truth[talk(at).size()].start;
        FakeModel plain(truth);
        auto model = [&](double start, double end) {
            auto heard = plain(start, end);
            std::erase_if(heard, [&](const SpokenWord& w) {
                return start > at && start < resumes && w.start >= resumes && w.start < resumes + 3.0;
            });
            const bool atAnEnd = std::any_of(truth.begin(), truth.end(),
                                             [&](const SpokenWord& w) { return std::fabs(w.end - start) < 0.05; });
            if (atAnEnd && end - start < 4.0)
                std::erase_if(heard, [&](const SpokenWord& w) { return w.end < end - 0.5; });
            return heard;
        };
        EXPECT_EQ(texts(readWhole(model, truth, 30.0)), texts(truth)) << "hesitation at " << at << " s";
    }
}

TEST(LiveWindows, ContextReachesAsFarBackAsAWindowHolds)
{
    const std::vector<SpokenWord> words{word(20.0, 20.4, "a"), word(20.6, 21.0, "b"), word(21.2, 21.6, "c"),
                                        word(23.2, 23.6, "d")};
    // Four seconds back from 25 s is 21 s: the earliest boundary after it is the one between "b" and "c".
    EXPECT_DOUBLE_EQ(LiveWindows::contextStart(words, 25.0, 4.0), (21.0 + 21.2) / 2);
    EXPECT_DOUBLE_EQ(LiveWindows::contextStart(words, 30.0, 20.0), 19.9);
    // No boundary within reach: as far back as it goes.
    EXPECT_DOUBLE_EQ(LiveWindows::contextStart(words, 24.0, 1.0), 23.0);
}

TEST(LiveWindows, ReadsAheadWhileTheSpeakerPauses)
{
    // Six seconds of talk, then a pause; in one case the talk goes on after it.
    for (bool more : {false, true}) {
        auto truth = talk(6.0);
        if (more)
            truth.push_back(word(7.3, 7.7, "again."));
        FakeModel model(truth);
        LiveWindows windows(WindowPolicy{}, std::ref(model), [&](double a, double b) { return voiceOf(truth, a, b); });
        int aheads = 0;
        for (double t = 0.02; t <= 7.9; t += 0.02) {
            if (windows.readAheadDue(t)) {
                windows.readAhead(t);
                ++aheads;
            }
        }
        const auto readsBefore = model.reads.size();
        windows.finish(7.9);
        EXPECT_EQ(texts(windows.words()), texts(truth));
        EXPECT_GE(aheads, 1);
        EXPECT_LE(aheads, more ? 3 : 2); // once per pause after new speech, not on every step
        EXPECT_EQ(model.reads.size(), readsBefore + (more ? 1 : 0)) << "the end is read again only after new speech";
    }
}

TEST(LiveWindows, WordsBeforeAPauseAreFinalAndTheLastWindowBeginsInAShortPause)
{
    // Six seconds of talk, a pause, and two more seconds of talk until the key comes up 200 ms after the last word.
    for (const double gap : {0.6, 1.5}) {
        auto truth = talk(6.0);
        const double resumes = truth.back().end + gap;
        for (const auto& w : talk(2.0))
            truth.push_back(word(w.start + resumes - 0.1, w.end + resumes - 0.1, qPrintable(w.text)));
        const double release = truth.back().end + 0.2;
        FakeModel model(truth);
        WindowPolicy policy;
        policy.finalAtPause = 4.0;
        LiveWindows windows(policy, std::ref(model), [&](double a, double b) { return voiceOf(truth, a, b); });
        std::vector<SpokenWord> early;
        for (double t = 0.02; t <= release; t += 0.02) {
            if (windows.readAheadDue(t)) {
                auto finals = windows.readAhead(t);
                early.insert(early.end(), finals.begin(), finals.end());
            }
        }
        EXPECT_EQ(texts(early), texts(talk(6.0))) << "final at the pause";
        windows.finish(release);
        EXPECT_EQ(texts(windows.words()), texts(truth));
        const double lastStart = model.reads.back().first;
        if (gap < 1.0)
            EXPECT_GT(lastStart, talk(6.0).back().end) << "a short last window, from the pause";
        else
            EXPECT_LT(lastStart, talk(6.0).back().end) << "not after a long pause: the words before it come too";
    }
}

namespace {

/// Six seconds of talk, then "how" cut by a hesitation: its first sound, 1.5 s of silence, the rest of it and
/// "much.". The stream ends just after; windows are read ahead in its pauses, as live.
struct CutWord {
    explicit CutWord(double soundLength, double onset = 0.0, double wholeLength = 0.3, double runOn = 0.0)
        : sound(word(cut, cut + soundLength, "h")), after{word(cut + 1.6, cut + 1.6 + wholeLength, "how"),
                                                          word(cut + 1.7 + wholeLength, cut + 2.0 + wholeLength,
                                                               "much.")},
          onset(onset), runOn(runOn)
    {
    }

    const std::vector<SpokenWord> talked = talk(6.0);
    const double cut = talked.back().end + 0.02;
    const SpokenWord sound;
    const std::vector<SpokenWord> after;
    const double onset; ///< how long before the time the model gives it the voice after the hesitation begins
    const double runOn; ///< how long after the end the model gives it the voice of the first sound ends

    /// Whether a read up to `end` hears the speech after the hesitation.
    [[nodiscard]] bool goesOn(double end) const { return end > after.front().end; }

    [[nodiscard]] std::string heard(const LiveWindows::Reader& model) const
    {
        WindowPolicy policy;
        policy.finalAtPause = 4.0;
        LiveWindows windows(policy, model, [this](double a, double b) {
            return voiceOf(talked, a, b) + voiceOf({word(sound.start, sound.end + runOn, "")}, a, b) +
                   voiceOf({word(after[0].start - onset, after[1].end, "")}, a, b);
        });
        const double release = after.back().end + 0.2;
        for (double t = 0.02; t <= release; t += 0.02)
            if (windows.readAheadDue(t))
                windows.readAhead(t);
        windows.finish(release);
        return texts(windows.words());
    }
};

} // namespace

TEST(LiveWindows, AWordBegunBeforeAPauseAndEndedAfterItIsWrittenOnce)
{
    // Read in the pause, the model writes "how" before the silence; read with what follows, after it, and it hears
    // the word before it differently then, so that word does not tell where to go on.
    const CutWord take(0.03);
    auto model = [&](double start, double end) {
        std::vector<SpokenWord> out;
        for (const auto& w : take.talked)
            if (w.start >= start && w.end <= end)
                out.push_back(take.goesOn(end) && w.start == take.talked.back().start ? word(w.start, w.end, "third.")
                                                                                      : w);
        if (!take.goesOn(end) && start < take.cut && end > take.cut + 0.06)
            out.push_back(word(take.cut, take.cut + 0.06, "how"));
        for (const auto& w : take.after)
            if (take.goesOn(end) && w.start >= start && w.end <= end)
                out.push_back(w);
        return out;
    };
    EXPECT_EQ(take.heard(model), texts(take.talked) + " how much.");
}

TEST(LiveWindows, AWordWrittenTwiceFirstForItsFirstSoundInAPauseIsWrittenOnce)
{
    // As the model did: read in the pause it writes "how" for the first sound; read with what follows, it writes
    // "how" in the quiet and again where the word is said.
    const CutWord take(0.06);
    auto model = [&](double start, double end) {
        std::vector<SpokenWord> out;
        for (const auto& w : take.talked)
            if (w.start >= start && w.end <= end)
                out.push_back(w);
        if (start < take.cut && end > take.cut + 0.06)
            out.push_back(take.goesOn(end) ? word(take.cut + 1.3, take.cut + 1.3, "how")
                                           : word(take.cut, take.cut + 0.06, "how"));
        for (const auto& w : take.after)
            if (take.goesOn(end) && w.start >= start && w.end <= end)
                out.push_back(w);
        return out;
    };
    EXPECT_EQ(take.heard(model), texts(take.talked) + " how much.");
}

TEST(LiveWindows, AGuardsReadingThatWritesAWordAgainForItsFirstSoundWritesItOnce)
{
    // Read in the pause, the model writes "how" for the first sound. Read with what follows, the last window
    // misses the rest; the guard's reading with the words before it hears it, after writing "how" once more in
    // the quiet.
    const CutWord take(0.03, 0.1);
    auto model = [&](double start, double end) {
        std::vector<SpokenWord> out;
        for (const auto& w : take.talked)
            if (w.start >= start && w.end <= end)
                out.push_back(w);
        if (!take.goesOn(end) && start < take.cut && end > take.cut + 0.06)
            out.push_back(word(take.cut, take.cut + 0.06, "how"));
        if (take.goesOn(end) && start < 2.0) {
            out.push_back(word(take.cut + 0.2, take.cut + 0.28, "how"));
            out.insert(out.end(), take.after.begin(), take.after.end());
        }
        return out;
    };
    EXPECT_EQ(take.heard(model), texts(take.talked) + " how much.");
}

TEST(LiveWindows, AWordDatedInThePauseAfterItIsWrittenOnce)
{
    // As the model did ("hearted and. and rather"): read in the pause, it hears the last word before it where it
    // was said; read with what follows, it dates that word in the quiet after it and hears the word before it
    // differently, so that neither tells where to go on.
    const CutWord take(0.0);
    const SpokenWord& last = take.talked.back();
    auto model = [&](double start, double end) {
        std::vector<SpokenWord> out;
        for (const auto& w : take.talked) {
            if (w.start < start || w.end > end)
                continue;
            if (!take.goesOn(end))
                out.push_back(w);
            else if (w.start == last.start)
                out.push_back(word(take.cut + 1.3, take.cut + 1.45, qPrintable(w.text)));
            else
                out.push_back(w.start == take.talked[take.talked.size() - 2].start ? word(w.start, w.end, "other") : w);
        }
        for (const auto& w : take.after)
            if (take.goesOn(end) && w.start >= start && w.end <= end)
                out.push_back(w);
        return out;
    };
    EXPECT_EQ(take.heard(model), texts(take.talked) + " how much.");
}

TEST(LiveWindows, AWordWrittenForItsFirstSoundBeforeAPauseGivesWayToTheWordHeardWholeAfterIt)
{
    // As the model did ("ten minutes. meters.", "of C Clubs."): read in the pause it writes another word for the
    // first sound; read with what follows, it hears the word whole after the pause, and the word before it again.
    // Said whole before the pause, with its voice, the word before is a word of its own, whatever its letters. The
    // voice after the pause may begin a little before the time the model gives the word. When the window with what
    // follows hears nothing at all, the guard's reading after the first sound hears the word whole. The first
    // sound may also be written only by the readings that hear the word whole after the pause ("made as amiable"):
    // without voice of its own it goes, with it it is a word. Dated over the end of the word before it, a first
    // sound may carry more voice, but well short of the whole word's ("of C. clubs.", "ten minutes. meters."), and
    // its voice may run on a little after the end the model gives it ("of C clubs.").
    enum Writes { atPause, always, withWhole }; // which readings write the first sound as a word
    struct Case {
        double soundLength, onset;
        bool deaf;
        Writes writes;
        double wholeLength, runOn = 0.0;
        const char* expected = " how much.";
    };
    for (const auto& [soundLength, onset, deaf, writes, wholeLength, runOn, expected] :
         {Case{0.08, 0.0, false, atPause, 0.3}, Case{0.08, 0.15, false, atPause, 0.3},
          Case{0.3, 0.0, false, always, 0.3, 0.0, " Hal how much."}, Case{0.08, 0.0, true, atPause, 0.3},
          Case{0.3, 0.0, true, always, 0.3, 0.0, " Hal how much."}, Case{0.03, 0.0, false, withWhole, 0.3},
          Case{0.08, 0.0, false, withWhole, 0.3, 0.0, " Hal how much."}, Case{0.2, 0.0, false, atPause, 0.6},
          Case{0.2, 0.0, true, always, 0.6}, Case{0.35, 0.0, false, atPause, 0.6, 0.0, " Hal how much."},
          Case{0.35, 0.0, true, always, 0.6, 0.0, " Hal how much."}, Case{0.08, 0.0, false, atPause, 0.3, 0.06},
          Case{0.08, 0.0, true, atPause, 0.3, 0.06}}) {
        const CutWord take(soundLength, onset, wholeLength, runOn);
        auto model = [&](double start, double end) {
            std::vector<SpokenWord> out;
            if (deaf && take.goesOn(end) && start < take.cut)
                return out;
            for (const auto& w : take.talked)
                if (w.start >= start && w.end <= end)
                    out.push_back(w);
            const bool written = writes == always || (writes == atPause) != take.goesOn(end);
            if (start < take.cut && end > take.sound.end && written)
                out.push_back(word(take.cut, take.sound.end, "Hal"));
            for (const auto& w : take.after)
                if (take.goesOn(end) && w.start >= start && w.end <= end)
                    out.push_back(w);
            return out;
        };
        EXPECT_EQ(take.heard(model), texts(take.talked) + expected)
            << soundLength << " " << onset << " " << deaf << " " << writes << " " << wholeLength << " " << runOn;
    }
}

TEST(LiveWindows, AWordThatTheWindowsBeforeAPauseMissedIsPutInWhereAnotherReadingHeardIt)
{
    // Six seconds of talk, a pause, two more seconds, a pause of 1.5 s and two more seconds. As the model did
    // ("them. of" for "them. ten of", "man. Queen" for "man. Four Queen"), a reading misses a short word: the
    // one before the last of a window read in the pause, or the first one after the short pause in a reading
    // begun before it. A reading that begins after the words before the word, or ends well after it, hears it.
    // Reading on past the long pause, the model also writes a word between two words, where no one speaks.
    auto truth = talk(6.0);
    const auto more = [&truth](double gap) {
        const double resumes = truth.back().end + gap;
        for (const auto& w : talk(2.0))
            truth.push_back(word(w.start + resumes - 0.1, w.end + resumes - 0.1, qPrintable(w.text)));
        return resumes;
    };
    const double shortPause = more(0.7);
    const std::size_t beforeLong = truth.size();
    const double longPause = more(1.5) - 1.5;
    const double release = truth.back().end + 0.2;
    const SpokenWord& secondLast = truth[beforeLong - 2];
    const SpokenWord& afterShort = truth[talk(6.0).size()];
    const SpokenWord& second = truth[talk(6.0).size() + 1];
    const SpokenWord quiet = word(second.end + 0.05, second.end + 0.15, "um");
    for (const bool nearTheEnd : {true, false}) {
        const SpokenWord& missed = nearTheEnd ? secondLast : afterShort;
        FakeModel plain(truth);
        auto model = [&](double start, double end) {
            auto heard = plain(start, end);
            const bool misses = nearTheEnd ? end > missed.end && end < longPause + 1.0 : start < shortPause - 0.5;
            if (misses)
                std::erase_if(heard, [&](const SpokenWord& w) {
                    return w.text == missed.text && std::fabs(w.start - missed.start) < 0.2;
                });
            if (start < quiet.start && end > longPause + 1.0)
                heard.push_back(quiet);
            std::sort(heard.begin(), heard.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
            return heard;
        };
        LiveWindows windows(WindowPolicy{}, model, [&](double a, double b) { return voiceOf(truth, a, b); });
        readLive(windows, release);
        EXPECT_EQ(texts(windows.words()), texts(truth)) << missed.text.toStdString() << " at " << missed.start;
    }
}

TEST(LiveWindows, InAPauseOnlyTheLastWindowIsReadAheadUntilTheSpeakerGoesOn)
{
    // Six seconds of talk, a short pause, two more seconds and a pause in which the stream may end; in one case
    // the talk goes on after it.
    auto truth = talk(6.0);
    const auto more = [&](double gap) {
        const double resumes = truth.back().end + gap;
        for (const auto& w : talk(2.0))
            truth.push_back(word(w.start + resumes - 0.1, w.end + resumes - 0.1, qPrintable(w.text)));
    };
    more(0.6);
    const double paused = truth.back().end;
    for (bool goesOn : {false, true}) {
        SCOPED_TRACE(goesOn);
        auto said = truth;
        if (goesOn)
            said.push_back(word(paused + 1.0, paused + 1.3, "again."));
        const double end = goesOn ? paused + 1.5 : paused + 1.0;
        FakeModel model(said);
        LiveWindows windows(WindowPolicy{}, std::ref(model), [&](double a, double b) { return voiceOf(said, a, b); });
        std::vector<std::pair<double, double>> inPause;
        for (double t = 0.02; t <= end; t += 0.02) {
            if (!windows.readAheadDue(t))
                continue;
            const auto before = model.reads.size();
            windows.readAhead(t);
            if (t > paused)
                inPause.insert(inPause.end(), model.reads.begin() + static_cast<std::ptrdiff_t>(before),
                               model.reads.end());
        }
        ASSERT_FALSE(inPause.empty());
        // First the short last window, from the pause before the last two seconds.
        EXPECT_GT(inPause.front().first, talk(6.0).back().end);
        if (goesOn) {
            // Then, once the speaker goes on, the whole window up to the pause, with the words before it.
            ASSERT_GE(inPause.size(), 2u);
            EXPECT_LT(inPause[1].first, talk(6.0).back().end);
            EXPECT_LT(inPause[1].second, paused + 1.0);
        } else {
            EXPECT_EQ(inPause.size(), 1u) << "nothing more is read while the speaker stays silent";
        }
        const auto reads = model.reads.size();
        windows.finish(end);
        EXPECT_EQ(model.reads.size() > reads, goesOn) << "the end is read again only after new speech";
        EXPECT_EQ(texts(windows.words()), texts(said));
    }
}

TEST(LiveWindows, SilenceMovesOnByMostOfAWindow)
{
    FakeModel model({word(30.0, 30.4, "late")});
    LiveWindows windows(WindowPolicy{}, std::ref(model), {});
    windows.finish(32.0);
    EXPECT_EQ(texts(windows.words()), "late");
    EXPECT_LE(model.reads.size(), 7u); // 32 s in windows that move on by 5 s
}

TEST(LiveWindows, AWindowThatEndsInAPauseMakesTheWordsBeforeItFinal)
{
    // "queen of", a long pause, more talk; read all at once, window after window. "of" ends within a window's final
    // margin, but the window ends in the pause, so nothing cut it. The next window, begun before "queen", hears
    // "queen" over both words: "of" was final in the first one or it is lost.
    auto truth = talk(6.0);
    truth.push_back(word(6.6, 7.1, "queen"));
    truth.push_back(word(7.2, 7.4, "of"));
    for (const auto& w : talk(6.0))
        truth.push_back(word(w.start + 9.9, w.end + 9.9, qPrintable(w.text)));
    FakeModel plain(truth);
    auto model = [&](double start, double end) {
        auto heard = plain(start, end);
        if (start > 1.0) {
            const auto of = std::find_if(heard.begin(), heard.end(),
                                         [](const SpokenWord& w) { return w.text == QLatin1String("of"); });
            if (of != heard.end() && of != heard.begin() && std::prev(of)->text == QLatin1String("queen")) {
                std::prev(of)->end = of->end;
                heard.erase(of);
            }
        }
        return heard;
    };
    LiveWindows windows(WindowPolicy{}, model, [&](double a, double b) { return voiceOf(truth, a, b); });
    windows.finish(truth.back().end + 0.3);
    EXPECT_EQ(texts(windows.words()), texts(truth));
}

TEST(LiveWindows, AShortWordWithAFrameOfVoiceThatAWindowMissedIsPutInWhereTheNextOneHeardIt)
{
    // "ten of", a long pause, more talk; read as a file. The first window misses "ten" and, ending in the pause,
    // makes "of" final; the next one hears "ten of". The detector gives "ten", a short word after a pause, only a
    // frame of voice. A word the model writes where only a frame of the word before it runs on stays out.
    auto truth = talk(6.0);
    const SpokenWord before = truth.back();
    truth.push_back(word(6.5, 6.7, "ten"));
    truth.push_back(word(6.8, 7.0, "of"));
    for (const auto& w : talk(6.0))
        truth.push_back(word(w.start + 9.4, w.end + 9.4, qPrintable(w.text)));
    struct Case {
        const char* name;
        double voiceFrom, voiceTo; // of the word said between "and" and "of"
        SpokenWord heard;          // what the model writes there
        bool kept;
    };
    const Case cases[] = {
        {"a frame of voice", 6.58, 6.612, word(6.5, 6.7, "ten"), true},
        {"a frame running on from the word before", before.end, before.end + 0.03,
         word(before.end + 0.01, before.end + 0.07, "uh"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SpokenWord> said = truth, voiced = truth;
        said[talk(6.0).size()] = c.heard;
        voiced[talk(6.0).size()] = word(c.voiceFrom, c.voiceTo, "");
        FakeModel plain(said);
        auto model = [&](double start, double end) {
            auto heard = plain(start, end);
            if (start < 1.0)
                std::erase_if(heard, [&](const SpokenWord& w) { return w.text == c.heard.text; });
            return heard;
        };
        LiveWindows windows(WindowPolicy{}, model, [&](double a, double b) { return voiceOf(voiced, a, b); });
        windows.finish(said.back().end + 0.3);
        auto expected = said;
        if (!c.kept)
            expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(talk(6.0).size()));
        EXPECT_EQ(texts(windows.words()), texts(expected));
    }
}

TEST(LiveWindows, AWordDatedBeforeAPauseAndFoundAgainAfterItIsNotReadAgainByTheGuard)
{
    // "consider", a long pause, "however," and more talk; read as a file. The first window ends in "however,": the
    // model writes its first sound right after "consider", and that is final. The next window hears it whole after
    // the pause, after "consider": the same word. A reading that ends soon after it writes it whole and its first
    // sound in the pause too, where the detector still hears the voice of "consider" run on.
    auto truth = talk(5.0);
    const SpokenWord consider = word(5.0, 5.4, "consider");
    const SpokenWord however = word(7.9, 8.55, "however,");
    truth.push_back(consider);
    truth.push_back(however);
    for (const auto& w : talk(6.0))
        truth.push_back(word(w.start + 8.7, w.end + 8.7, qPrintable(w.text)));
    auto voiced = truth;
    voiced.push_back(word(consider.end, consider.end + 0.3, ""));
    FakeModel plain(truth);
    auto model = [&](double start, double end) {
        auto heard = plain(start, end);
        if (start < consider.start && end > however.start && end < however.end)
            for (auto& w : heard)
                if (w.start >= however.start)
                    w = word(consider.end, consider.end + 0.08, "however,");
        if (start < consider.start && end >= however.end && end < however.end + 1.0)
            heard.push_back(word(consider.end + 0.2, consider.end + 0.28, "however,"));
        std::sort(heard.begin(), heard.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
        return heard;
    };
    LiveWindows windows(WindowPolicy{}, model, [&](double a, double b) { return voiceOf(voiced, a, b); });
    windows.finish(truth.back().end + 0.3);
    EXPECT_EQ(texts(windows.words()), texts(truth));
}

TEST(LiveWindows, ALastFinalWordHeardAgainAsAnotherWordAtItsTimeGivesWayToIt)
{
    // Heard near a window's end, "four" comes out as "For", cut short; with more after it, whole.
    auto truth = talk(6.0);
    truth.push_back(word(6.55, 6.95, "four"));
    for (const auto& w : talk(6.0))
        truth.push_back(word(w.start + 7.1, w.end + 7.1, qPrintable(w.text)));
    FakeModel plain(truth);
    auto model = [&](double start, double end) {
        auto heard = plain(start, end);
        for (auto& w : heard)
            if (w.text == QLatin1String("four") && end - w.end < 1.5)
                w = word(w.start, w.start + 0.15, "For");
        return heard;
    };
    EXPECT_EQ(texts(readWhole(model, truth, 13.2)), texts(truth));
}

TEST(LiveWindows, AWordMadeFinalAtAPauseGivesWayToTheWordHeardWithTheSpeechAfterIt)
{
    // "ten of", a hesitation, "clubs", a short pause and more talk, read as it comes, ahead in the pauses as the
    // engine does. A word with hardly anything after it in a reading comes out as another that begins alike; the
    // reading at the pause after "clubs" makes that word final, and the next window hears "clubs" with the talk
    // after it.
    auto truth = talk(6.0);
    truth.push_back(word(6.6, 6.8, "ten"));
    truth.push_back(word(7.0, 7.1, "of"));
    truth.push_back(word(9.6, 10.1, "clubs."));
    for (const auto& w : talk(7.0))
        truth.push_back(word(w.start + 10.7, w.end + 10.7, qPrintable(w.text)));
    FakeModel plain(truth);
    auto model = [&](double start, double end) {
        auto heard = plain(start, end);
        for (auto& w : heard)
            if (w.text == QLatin1String("clubs.") && end - w.end < 0.5)
                w.text = QStringLiteral("Close.");
        return heard;
    };
    LiveWindows windows(WindowPolicy{}, model, [&](double a, double b) { return voiceOf(truth, a, b); });
    const auto ahead = readLive(windows, truth.back().end + 0.3);
    const bool madeFinal =
        std::any_of(ahead.begin(), ahead.end(), [](const SpokenWord& w) { return w.text == QLatin1String("Close."); });
    EXPECT_TRUE(madeFinal) << "the reading at the pause made the word it misheard final";
    EXPECT_EQ(texts(windows.words()), texts(truth));
}

TEST(LiveWindows, ResumesAfterTheLastWordFoundByTextAndTime)
{
    const std::vector<SpokenWord> window{word(4.0, 4.3, "the"), word(4.5, 4.8, "cat"), word(5.0, 5.3, "The"),
                                         word(5.5, 5.8, "dog")};
    // The second "the", told apart from the first by its time; case and punctuation aside.
    EXPECT_EQ(LiveWindows::resumeAfter(window, word(5.05, 5.35, "the,")), 3u);
    EXPECT_EQ(LiveWindows::resumeAfter(window, word(4.1, 4.4, "the")), 1u);
    // Not found again (the model heard it differently): whatever comes after it in time.
    EXPECT_EQ(LiveWindows::resumeAfter(window, word(4.5, 4.8, "hat")), 2u);
    EXPECT_EQ(LiveWindows::resumeAfter(window, word(9.0, 9.3, "end")), 4u);
    // Placed far later, as after a long pause, but right after the word before it: the same word.
    const SpokenWord cat = word(4.4, 4.5, "cat"), late = word(4.55, 4.65, "the");
    EXPECT_EQ(LiveWindows::resumeAfter(window, late, 0.2, &cat), 3u);
    EXPECT_EQ(LiveWindows::resumeAfter(window, late, 0.2), 2u);
    // Found again later than its time, but right after it: the same word.
    EXPECT_EQ(LiveWindows::resumeAfter(window, word(3.55, 3.7, "The.")), 1u);
    EXPECT_EQ(LiveWindows::resumeAfter(window, word(3.55, 3.7, "a")), 0u);
}

TEST(LiveWindows, AFinalWordHeardAgainJoinedByAHyphenGivesOnlyTheRest)
{
    const SpokenWord ill = word(12.82, 13.06, "ill");
    const auto rest = LiveWindows::rest(word(12.81, 13.77, "ill-disposed"), ill);
    EXPECT_EQ(rest.text, QStringLiteral("disposed"));
    EXPECT_DOUBLE_EQ(rest.start, 13.06);
    EXPECT_DOUBLE_EQ(rest.end, 13.77);
    // Another word, or the same one elsewhere, stands as it is.
    EXPECT_EQ(LiveWindows::rest(word(12.81, 13.77, "well-disposed"), ill).text, QStringLiteral("well-disposed"));
    EXPECT_EQ(LiveWindows::rest(word(15.0, 15.9, "ill-disposed"), ill).text, QStringLiteral("ill-disposed"));
    EXPECT_EQ(LiveWindows::rest(word(12.81, 13.0, "ill-"), ill).text, QStringLiteral("ill-"));
}

TEST(LiveWindows, WordsHeardAgainAtAnEdgeAreFound)
{
    const std::vector<SpokenWord> read{word(18.4, 19.0, "selfish"), word(19.1, 19.2, "is"), word(19.2, 19.3, "to")};
    EXPECT_EQ(LiveWindows::repeated(read, {word(19.3, 19.4, "Is"), word(19.5, 19.6, "to"), word(19.6, 19.8, "be")}),
              2u);
    EXPECT_EQ(LiveWindows::repeated({word(17.0, 18.3, "rather,")}, read), 0u);
    EXPECT_EQ(LiveWindows::repeated({word(17.0, 18.3, "Selfish.")}, read), 1u);
    EXPECT_EQ(LiveWindows::repeated(read, {}), 0u);
}

TEST(LiveWindows, TheNextWindowStartsBetweenWordsAboutTwoSecondsBack)
{
    const std::vector<SpokenWord> finals{word(0.1, 0.4, "a"), word(1.0, 1.5, "b"), word(2.0, 2.6, "c"),
                                         word(3.2, 3.9, "d"), word(4.5, 5.0, "e"), word(5.6, 6.9, "f")};
    // 4.9 s is two seconds before the last final word's end; the nearest boundary is 5.3 s.
    EXPECT_DOUBLE_EQ(LiveWindows::nextStart(finals, 0.0, 2.0), (5.0 + 5.6) / 2);
    EXPECT_DOUBLE_EQ(LiveWindows::nextStart(finals, 0.0, 2.8), (3.9 + 4.5) / 2);
    // Never within half a second of the current start: then right after the last final word.
    EXPECT_DOUBLE_EQ(LiveWindows::nextStart(finals, 5.0, 2.0), 6.9);
}

TEST(LiveWindows, GapsAndSentences)
{
    const std::vector<SpokenWord> words{word(1.0, 1.5, "Yes."), word(1.6, 2.0, "And"), word(3.0, 3.2, "then?")};
    const auto gaps = LiveWindows::gaps(words, 0.0, 4.0, 0.6);
    ASSERT_EQ(gaps.size(), 3u);
    EXPECT_EQ(gaps[0], std::make_pair(0.0, 1.0));
    EXPECT_EQ(gaps[1], std::make_pair(2.0, 3.0));
    EXPECT_EQ(gaps[2], std::make_pair(3.2, 4.0));
    const auto segments = LiveWindows::segments(words);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[1].text, QStringLiteral("And then?"));
    EXPECT_DOUBLE_EQ(segments[1].start, 1.6);
    EXPECT_DOUBLE_EQ(segments[1].end, 3.2);
}

TEST(LiveWindows, AWordHeardAfterAPauseIsNotPutInBesideTheFinalWordBeforeItThatBeginsAlike)
{
    // "ten of", a hesitation, "clubs.", more talk in two sentences. Read at the pause after it, the model dates
    // "clubs." at the end of "of", before the hesitation; read from the hesitation, it hears the word after it as
    // "Close.". That reading, the last window alone read ahead at the next pause, finds the final words on both
    // sides of that voice.
    auto truth = talk(6.0);
    truth.push_back(word(6.5, 6.7, "ten"));
    truth.push_back(word(6.9, 7.0, "of"));
    truth.push_back(word(8.0, 8.4, "clubs."));
    truth.push_back(word(9.0, 9.2, "he"));
    truth.push_back(word(9.3, 9.6, "was"));
    truth.push_back(word(9.7, 10.0, "not."));
    for (const auto& w : talk(2.0))
        truth.push_back(word(w.start + 10.8, w.end + 10.8, qPrintable(w.text)));
    FakeModel plain(truth);
    auto model = [&](double start, double end) {
        auto heard = plain(start, end);
        for (auto& w : heard)
            if (w.text == QLatin1String("clubs.")) {
                if (start > 7.0 && start < 8.0)
                    w.text = QStringLiteral("Close.");
                else if (end - w.end < 0.5)
                    w = word(7.0, 7.08, "clubs.");
            }
        return heard;
    };
    LiveWindows windows(WindowPolicy{}, model, [&](double a, double b) { return voiceOf(truth, a, b); });
    readLive(windows, truth.back().end + 0.3);
    EXPECT_EQ(texts(windows.words()), texts(truth));
}
