/*
 * Checks how a word is tried on the speech engine: carrier sentences are spoken by several voices,
 * transcribed, and cut down to what was heard in the word's place, and the results are counted
 * into variants with a verdict. Most tests call single steps directly; the tests of hear() run the
 * chain with a fake voice and engine, which record folders and calls. The last test starts real
 * processes to check voices, time limits and a missing program.
 */
#include "FakeClips.h"

#include "base/Files.h"
#include "base/Time.h"
#include "hearing/FliteVoice.h"
#include "hearing/WordHearing.h"
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <fcntl.h>

#include "dictionary/QtPrinting.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tolva;

namespace {

const Lexicon& lexicon()
{
    // Built at first use and then shared by the tests that need it.
    static const Lexicon shared;
    return shared;
}

// The ASSERT needs a function returning void. If it fails it ends only this helper, and the
// calling test runs on.
void setFolderTime(const Path& folder, double seconds)
{
    // Fractions of a second are cut off, so a folder can seem up to a second older than asked.
    const timespec when{static_cast<time_t>(seconds), 0};
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.toLocal8Bit().constData(), times, 0), 0);
}

} // namespace

TEST(WordHearing, SixteenClipsCarriersOutermost)
{
    const auto clips = WordHearing::clips();
    ASSERT_EQ(clips.size(), 16u);
    EXPECT_EQ(clips[0].text("Tolva"), "I opened Tolva this morning.");
    // The four voices change fastest: clips 0 to 3 speak the first carrier, 4 to 7 the second, and
    // 15 is the last voice with the last carrier.
    EXPECT_EQ(clips[3].voice, "kal16");
    EXPECT_EQ(clips[4].carrier, "Send it to X.");
    EXPECT_EQ(clips[15].carrier, "It works with X and nothing else.");
}

TEST(WordHearing, TheSlotTakesWhatTheCarrierDoesNotExplain)
{
    struct Case {
        const char* transcript;
        const char* carrier;
        const char* heard;
    };
    // Carrier words are matched from both sides, ignoring punctuation, and what remains keeps its
    // own punctuation and capitals. An extra "the" stays with the slot. If the carrier's words
    // were not heard, as with "Tolva" alone for "Send it to X.", the result is empty.
    const Case cases[] = {
        {"Send it to Tolva.", "Send it to X.", "Tolva."},
        {"I opened the Tol va this morning.", "I opened X this morning.", "the Tol va"},
        {"I opened Tol va this morning.", "I opened X this morning.", "Tol va"},
        {"Tolva", "Send it to X.", ""},
        {"Tolva", "X", "Tolva"},
        {"", "Send it to X.", ""},
        {"It works with Tol Va and nothing else!", "It works with X and nothing else.", "Tol Va"},
        {"Send it, to -- Tolva", "Send it to X.", "Tolva"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WordHearing::variant(QString::fromUtf8(c.transcript), QString::fromUtf8(c.carrier)),
                  QString::fromUtf8(c.heard))
            << c.transcript;
}

TEST(WordHearing, VerdictsOfOneTest)
{
    const QStringList heard{"Tolva", "tolva.", "Tol va", "Tol va", "the Tol va", "Tolba"};
    const auto s = WordHearing::summarise("Tolva", heard, lexicon());
    // "Tolva" and "tolva." count as right, since case and the full stop are ignored.
    EXPECT_EQ(s.right, 2);
    ASSERT_EQ(s.variants.size(), 1u);
    // "the Tol va" loses its article and joins the two plain "Tol va", giving 3. "Tolba", heard
    // once, gives no variant.
    EXPECT_EQ(s.variants[0], (WordRules::Variant{"tol va", {"tol va"}, 3, "safe", "the spelling, split or joined"}));

    // Repetition alone is not enough: "to" is heard three times and "um" twice, yet neither
    // becomes a variant.
    EXPECT_TRUE(WordHearing::summarise("Tolva", {"to", "to", "to", "um", "um"}, lexicon()).variants.empty());
    EXPECT_EQ(WordHearing::trimmed(u"to Tolva", u"Tolva").key, "to tolva");
    EXPECT_EQ(WordHearing::trimmed(u"the Tol va", u"Tolva").surface, "tol va");
    EXPECT_EQ(WordHearing::trimmed(u"on the", u"Tolva").key, "");

    // Larger counts first; equal counts keep the order they were first heard in.
    const auto sorted = WordHearing::summarise(
        "Tolva", {"xq vah", "xq vah", "zzq", "zzq", "zzq", "zzq", "zzq", "bbq vrr", "bbq vrr"}, lexicon());
    // The counts are 5, 2 and 2; "xq vah" was heard before "bbq vrr", which settles the tie.
    ASSERT_EQ(sorted.variants.size(), 3u);
    EXPECT_EQ(sorted.variants[0].heard, "zzq");
    EXPECT_EQ(sorted.variants[1].heard, "xq vah");
    EXPECT_EQ(sorted.variants[2].heard, "bbq vrr");

    // Passing the time in makes the built stamp exact.
    const auto entry = WordHearing::entry("Tolva", heard, "engine", "en_US", lexicon(),
                                          Time::parseIso8601(u"2026-12-13T15:04:05Z").value());
    EXPECT_EQ(entry.built, "2026-12-13T15:04:05Z");
    EXPECT_EQ(entry.clips, 6);
    EXPECT_TRUE(entry.recase);
    ASSERT_TRUE(entry.learned);
    EXPECT_TRUE(entry.learned->empty());
    // An ordinary lower-case word gets no recasing, unlike "Tolva" above.
    EXPECT_FALSE(WordHearing::entry("table", {}, "e", "en_US", lexicon()).recase);
}

TEST(WordHearing, HearsEveryClipThatWasSpokenAndRead)
{
    test::FakeVoice voice;
    test::FakeTranscriber engine(voice);
    voice.failingVoice = "kal16";
    const auto heard = WordHearing::hear("-v Tolva", engine, voice, "en_US");
    ASSERT_TRUE(heard);
    // One voice of four fails for each of four carriers: 16 - 4 = 12.
    ASSERT_EQ(heard->size(), 12);
    EXPECT_EQ(heard->at(0), "-v Tolva");
    // With the failed clip left out, index 3 is the first clip of "Send it to X.", whose full stop
    // stays with the word.
    EXPECT_EQ(heard->at(3), "-v Tolva.");
    for (const unsigned mode : voice.folderModes)
        EXPECT_EQ(mode, 0700u);
    // The clips' folder must be gone once hear() returns.
    EXPECT_FALSE(Files::exists(voice.folders.front()));
}

TEST(WordHearing, StopsWhenToldAndLeavesNothing)
{
    test::FakeVoice voice;
    test::FakeTranscriber engine(voice);
    EXPECT_FALSE(WordHearing::hear("Tolva", engine, voice, "en_US", [] { return false; }));
    // Refused at the first question, so the voice was never asked to speak.
    EXPECT_TRUE(voice.folders.isEmpty());
    int asked = 0;
    // Six questions get a yes and the seventh a no: one before the first batch, four before its
    // readings, one before the second batch, and then the refusal.
    EXPECT_FALSE(WordHearing::hear("Tolva", engine, voice, "en_US", [&] { return ++asked < 7; }));
    EXPECT_EQ(engine.calls.load(), 4); // a batch read whole, then the next one stopped before its first reading
    EXPECT_FALSE(Files::exists(voice.folders.front()));
}

TEST(WordHearing, TakeInFlightLooksAtTheNewestCapture)
{
    test::TempDir library;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const double t = Time::toSeconds(now);
    EXPECT_FALSE(WordHearing::takeInFlight(library.path(), now));
    library.write("2026-01-01_100000.tolva/meta.json", R"({"transcript" : "pending"})");
    library.write("2026-01-01_090000.tolva/meta.json", R"({"transcript": "done"})");
    library.makeFolder("newer-but-not-a-capture");
    // Times are set after the files are written, because creating meta.json inside a folder would
    // renew its time.
    setFolderTime(library.file("2026-01-01_090000.tolva"), t - 700);
    // With the fraction cut off, the age is at least 599 but still under 600 seconds, so the
    // pending take counts. At t - 600 below it no longer does. The newer folder without the .tolva
    // ending is ignored.
    setFolderTime(library.file("2026-01-01_100000.tolva"), t - 599);
    setFolderTime(library.file("newer-but-not-a-capture"), t);
    EXPECT_TRUE(WordHearing::takeInFlight(library.path(), now));
    setFolderTime(library.file("2026-01-01_100000.tolva"), t - 600);
    EXPECT_FALSE(WordHearing::takeInFlight(library.path(), now));
    library.makeFolder("2026-01-01_110000.tolva");
    setFolderTime(library.file("2026-01-01_110000.tolva"), t - 1);
    EXPECT_TRUE(WordHearing::takeInFlight(library.path(), now)); // no meta.json yet
    // A library that does not exist has no take in flight.
    EXPECT_FALSE(WordHearing::takeInFlight(library.file("missing"), now));
}

TEST(FliteVoice, EveryVoiceSpeaksEvenAWordThatLooksLikeAnOption)
{
    test::TempDir dir;
    FliteVoice flite;
    std::vector<ClipVoice::Request> requests;
    // The text looks like options, one of which would send the sound elsewhere; it must be spoken
    // as words.
    for (const QString& voice : WordHearing::voices())
        requests.push_back({QStringLiteral("--help -o /dev/null"), voice, dir.file(voice + ".wav")});
    const auto spoken = flite.sayAll(requests, 10);
    ASSERT_EQ(spoken.size(), 4u);
    for (std::size_t i = 0; i < spoken.size(); ++i) {
        EXPECT_TRUE(spoken[i]) << requests[i].voice.toStdString();
        // A WAV header alone is far smaller than this, so the clip must hold sound.
        EXPECT_GT(Files::size(requests[i].clip).value_or(0), 1000);
    }
    // A voice that overruns is asked to stop, then stopped, and its clip does not count.
    const Path stubborn =
        dir.write("stubborn", "#!/bin/sh\ntrap '' TERM\nfor a in \"$@\"; do :; done\n: > \"$6\"\nsleep 30\n");
    // The script ignores SIGTERM and would sleep for 30 seconds, so finishing in under 10 shows
    // that it was killed. It also creates the file named by its sixth argument, so a file being
    // there cannot be what makes a clip count.
    ASSERT_EQ(::chmod(stubborn.toLocal8Bit().constData(), 0700), 0);
    FliteVoice slow(stubborn);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(slow.sayAll({{QStringLiteral("x"), QStringLiteral("rms"), dir.file("s.wav")}}, 0.2).front());
    EXPECT_LT(clock.elapsed(), 10000);
    // A program that cannot be started gives a failed clip, not an exception.
    FliteVoice missing(QStringLiteral("/nonexistent/flite"));
    EXPECT_FALSE(missing.sayAll({{QStringLiteral("x"), QStringLiteral("rms"), dir.file("n.wav")}}, 10).front());
}
