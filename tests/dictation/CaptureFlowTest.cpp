/*
 * Checks the rules that steer a take, the detection of voice in its sound and the lines written
 * about it, all with plain values and no microphone or screen. The CaptureFlow functions are asked
 * directly, often row by row from a table, so a changed rule shows up as the row that no longer
 * fits. Turns and VoiceRun keep state between calls, so in their tests each expectation depends on
 * the calls before it and the order must stay. TakeLog is tested in both directions, as a line
 * written and as a record read back.
 */
#include "dictation/CaptureFlow.h"
#include "dictation/TakeLog.h"
#include "dictation/VoiceRun.h"
#include "dictation/WordChooser.h"

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::CaptureFlow;

TEST(CaptureFlowTest, RawValuesAreExactAndCaseSensitive)
{
    EXPECT_EQ(stopFromRawValue(u"no-sound"), Stop::noSound);
    // The enumerator's own spelling is refused: only the hyphenated form stands for the value, and
    // an unknown string gives nullopt rather than a default.
    EXPECT_EQ(stopFromRawValue(u"noSound"), std::nullopt);
    EXPECT_EQ(pauseFromRawValue(u"no-field"), Pause::noField);
    EXPECT_EQ(pauseFromRawValue(u"noField"), std::nullopt);
    EXPECT_EQ(phaseFromRawValue(u"Idle"), std::nullopt);
    EXPECT_EQ(phaseFromRawValue(u"bar"), Phase::bar);
    // Going over allStops checks that every listed stop has a raw value and that no two of them
    // share one.
    for (Stop stop : allStops)
        EXPECT_EQ(stopFromRawValue(rawValue(stop)), stop);
    EXPECT_EQ(TakeLog::endFromRawValue(u"discarded"), TakeLog::End::discarded);
    EXPECT_EQ(TakeLog::endFromRawValue(u"Discarded"), std::nullopt);
}

TEST(CaptureFlowTest, IdsAreKeysByBothFields)
{
    // next() keeps the first field and raises the second by one, so 4711.0 becomes 4711.1.
    const ID first = ID{4711, 0}.next();
    EXPECT_EQ(first.description(), "4711.1");
    EXPECT_NE((ID{1, 3}), (ID{2, 3}));
    // section('.', 1) is the part after the first dot, here 3 for both. The second field alone
    // therefore cannot tell the two apart, which is why both belong to the key.
    EXPECT_EQ((ID{1, 3}.description().section('.', 1)), (ID{2, 3}.description().section('.', 1)));
}

TEST(CaptureFlowTest, PressAndEscapeByPhase)
{
    struct Row {
        Phase phase;
        Press press;
        Esc esc;
        bool wants;
        OfferTo offer;      ///< with a take on the bar
        OfferTo withoutBar; ///< with none: only a paused take answers an offer
    };
    // In every row wantsEsc is true exactly where Escape does something other than pass. A new
    // phase has to keep the two in step, or the key is either taken for nothing or missed.
    const Row rows[] = {
        {Phase::idle, Press::start, Esc::pass, false, OfferTo::nothing, OfferTo::nothing},
        {Phase::starting, Press::stop, Esc::pause, true, OfferTo::nothing, OfferTo::nothing},
        {Phase::recording, Press::stop, Esc::pause, true, OfferTo::nothing, OfferTo::nothing},
        {Phase::stopping, Press::queue, Esc::pass, false, OfferTo::nothing, OfferTo::nothing},
        {Phase::delivering, Press::startNew, Esc::pass, false, OfferTo::nothing, OfferTo::nothing},
        {Phase::paused, Press::resume, Esc::closeAndKeep, true, OfferTo::pause, OfferTo::pause},
        {Phase::forgotten, Press::keepAndStartNew, Esc::pass, false, OfferTo::pause, OfferTo::pause},
        {Phase::bar, Press::keepAndStartNew, Esc::closeAndKeep, true, OfferTo::bar, OfferTo::nothing},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(rawValue(row.phase).toStdString());
        EXPECT_EQ(onPress(row.phase), row.press);
        EXPECT_EQ(onEsc(row.phase), row.esc);
        EXPECT_EQ(wantsEsc(row.phase), row.wants);
        // The same phase is asked twice because only Phase::bar depends on the flag: with it the
        // offer goes to the bar, without it to nothing.
        EXPECT_EQ(offerTo(row.phase, true), row.offer);
        EXPECT_EQ(offerTo(row.phase, false), row.withoutBar);
    }
}

TEST(CaptureFlowTest, StopReasons)
{
    struct Row {
        Stop stop;
        bool empty;
        bool reads;
        std::optional<Pause> forced;
    };
    // The four stops made by the person, key, click, shortcut and esc, are judged for emptiness.
    // stray and noSound do not read the field. hold is neither judged nor forced into a pause, so
    // its landing depends on whether it can paste.
    const Row rows[] = {
        {Stop::key, true, true, std::nullopt},        {Stop::click, true, true, std::nullopt},
        {Stop::shortcut, true, true, std::nullopt},   {Stop::esc, true, true, Pause::esc},
        {Stop::silence, false, true, Pause::silence}, {Stop::limit, false, true, Pause::limit},
        {Stop::stray, false, false, Pause::noField},  {Stop::hold, false, true, std::nullopt},
        {Stop::noSound, false, false, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(rawValue(row.stop).toStdString());
        EXPECT_EQ(judgesEmpty(row.stop), row.empty);
        EXPECT_EQ(readsField(row.stop), row.reads);
        EXPECT_EQ(forcedPause(row.stop), row.forced);
    }
}

TEST(CaptureFlowTest, Landing)
{
    using K = Landing::Kind;
    struct Row {
        Stop why;
        int part;
        bool dropped, failed, pastes;
        Landing expected;
    };
    // The part decides what a failure costs. At part 1 a failed key stop lands as failed, while at
    // part 2 it pauses again; noSound does the same. esc and silence pause even though pasting is
    // possible, and a hold that cannot paste becomes a pause for want of a field.
    const Row rows[] = {
        {Stop::stray, 1, true, false, true, Landing::of(K::stray)},
        {Stop::stray, 1, false, false, true, Landing::paused(Pause::noField)},
        {Stop::noSound, 1, false, false, true, Landing::of(K::failed)},
        {Stop::noSound, 2, false, false, true, Landing::of(K::pauseAgain)},
        {Stop::hold, 3, false, false, true, Landing::of(K::pasteWhole)},
        {Stop::hold, 3, false, false, false, Landing::paused(Pause::noField)},
        {Stop::esc, 1, false, false, true, Landing::paused(Pause::esc)},
        {Stop::key, 1, false, false, true, Landing::of(K::paste)},
        {Stop::key, 1, true, false, true, Landing::of(K::empty)},
        {Stop::key, 1, false, true, true, Landing::of(K::failed)},
        {Stop::key, 2, false, true, true, Landing::of(K::pauseAgain)},
        {Stop::silence, 1, false, false, true, Landing::paused(Pause::silence)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(rawValue(row.why).toStdString() + " part " + std::to_string(row.part));
        EXPECT_EQ(landing(row.why, row.part, row.dropped, row.failed, row.pastes), row.expected);
    }
    // Two landings of the same kind still differ when their pause reasons do, so the table above
    // really checks the reason as well.
    EXPECT_FALSE(Landing::paused(Pause::esc) == Landing::paused(Pause::silence));
}

TEST(CaptureFlowTest, LimitsAndGuards)
{
    // With the same three flags noSound may land and key may not; key may once the second flag is
    // false. With the first two false and the last true, no stop in allStops may land.
    EXPECT_TRUE(canLand(Stop::noSound, true, true, false));
    EXPECT_FALSE(canLand(Stop::key, true, true, false));
    EXPECT_TRUE(canLand(Stop::key, true, false, false));
    for (Stop stop : allStops)
        EXPECT_FALSE(canLand(stop, false, false, true));

    // Only an explicit false together with a false second argument means nothing was captured. An
    // unknown first argument leads to the bar.
    EXPECT_EQ(afterWords(std::nullopt, false), AfterWords::bar);
    EXPECT_EQ(afterWords(false, true), AfterWords::bar);
    EXPECT_EQ(afterWords(false, false), AfterWords::nothingCaptured);

    // The limit includes its boundary: 1200 reaches it and 1199.9 does not. Below it the last
    // argument decides: with true, 500 is long enough for silence and 119.9 is not.
    EXPECT_EQ(forgotten(500, 1200, false), Pause::limit);
    EXPECT_EQ(forgotten(500, 1199.9, false), std::nullopt);
    EXPECT_EQ(forgotten(500, 1199.9, true), Pause::silence);
    EXPECT_EQ(forgotten(119.9, 10, true), std::nullopt);

    // With the first argument true, 3.9 is too little and 4 is enough. With it false, 10 in the
    // third place is enough on its own. A 1 in the last place rules it out even at 100.
    EXPECT_FALSE(isNoSound(true, 3.9, 60, 0));
    EXPECT_TRUE(isNoSound(true, 4, 0, 0));
    EXPECT_TRUE(isNoSound(false, 0, 10, 0));
    EXPECT_FALSE(isNoSound(true, 100, 100, 1));

    // One change at a time from the first call: a 1 in the third place or a false in the last is
    // each enough to make it no longer stray.
    EXPECT_TRUE(isStray(6, false, 0, true));
    EXPECT_FALSE(isStray(6, false, 1, true));
    EXPECT_FALSE(isStray(6, false, 0, false));
    // The bound is strict, so exactly 1 is no longer an empty stop while 0.99 is.
    EXPECT_FALSE(isEmptyStop(1, false, 0, true));
    EXPECT_TRUE(isEmptyStop(0.99, false, 0, true));

    EXPECT_EQ(letGo(0), LetGo::cancel);
    EXPECT_EQ(letGo(3), LetGo::finishThenTrash);
    EXPECT_EQ(overdue(true), Overdue::landWithoutField);
    EXPECT_EQ(overdue(false), Overdue::keepAndFinishLater);
}

TEST(CaptureFlowTest, TurnsKeepTheOrderOfHandingIn)
{
    const ID a{1, 1}, b{1, 2}, c{1, 3};
    Turns turns;
    // An ID that was not handed in is not made to wait, so asking cannot block on a turn that will
    // never come.
    EXPECT_TRUE(turns.ask(c)); // never handed in
    turns.take(a);
    turns.take(b);
    // Handing in a second time neither adds an entry nor moves a behind b: the order stays a, b.
    turns.take(a);
    EXPECT_EQ(turns.order().size(), 2u);
    EXPECT_TRUE(turns.ask(a));
    // Refused because a is ahead, but the asking is remembered, and that is how done(a) below can
    // name b as the one to go next.
    EXPECT_FALSE(turns.ask(b));
    EXPECT_EQ(turns.done(a), b);
    EXPECT_TRUE(turns.waiting().empty());
    // b has been let through but stays first until its own done call, so anything handed in later
    // would still wait behind it.
    EXPECT_EQ(turns.first(), b);
    EXPECT_EQ(turns.done(b), std::nullopt);
    EXPECT_EQ(turns.first(), std::nullopt);

    // Nothing is due when nobody is first or when the last argument is false. Otherwise an ID that
    // is itself first gives up, and one behind another rearms for the one in front.
    EXPECT_EQ(turnCheck(a, std::nullopt, true), TurnCheck{});
    EXPECT_EQ(turnCheck(a, a, false), TurnCheck{});
    EXPECT_EQ(turnCheck(a, a, true), (TurnCheck{TurnCheck::Kind::giveUp, a}));
    EXPECT_EQ(turnCheck(a, b, true), (TurnCheck{TurnCheck::Kind::rearm, b}));
}

TEST(VoiceRunTest, VoiceNeedsItsSustain)
{
    VoiceRun run;
    EXPECT_EQ(run.floor(), -50);
    // Half of the needed time: 0.05 s is not voice yet, and the second 0.05 s brings the run to
    // 0.1 s, which is.
    EXPECT_FALSE(run.hear(-30, 0.05));
    EXPECT_TRUE(run.hear(-30, 0.05));
    EXPECT_TRUE(run.voiced());
    // Digital silence resets the run and is never counted.
    EXPECT_FALSE(run.hear(-120, 0.05));
    // The run was reset to zero just before, so this 0.05 s stands alone and is too short again.
    EXPECT_FALSE(run.hear(-30, 0.05));
    // A zero duration keeps the run where it was.
    EXPECT_FALSE(run.hear(-30, 0));
}

TEST(VoiceRunTest, ASampleOrTwoBetweenBuffersDoesNotBreakTheRun)
{
    // The sound server hands over a sample or two where its ring wraps, between whole buffers of 10 ms; the level
    // of one sample is that of wherever the wave happened to be.
    const double sample = 1.0 / 48000;
    VoiceRun run;
    bool voice = false;
    for (int i = 0; i < 12; ++i) {
        voice = run.hear(-30, 0.01 - sample);
        // hear comes first in the expression so that it is called every time. With voice on the
        // left, a true value would skip the call and the run would miss that sample.
        voice = run.hear(-90, sample) || voice;
    }
    EXPECT_TRUE(voice);
    EXPECT_TRUE(run.voiced());
    // Twelve rounds of 10 ms make 0.12 s, so the run passes 0.1 s only if the quiet single samples
    // between the buffers do not cut it.
    EXPECT_GE(run.longest(), 0.1);

    // Pooled, the short pieces count at their share of the time: louder samples between quiet buffers leave them
    // quiet.
    VoiceRun quiet;
    // Forty rounds make 0.4 s of sound, of which the loud samples are 40 / 48000 s, less than one
    // millisecond.
    for (int i = 0; i < 40; ++i) {
        quiet.hear(-70, 0.01 - sample);
        quiet.hear(-30, sample);
    }
    EXPECT_FALSE(quiet.voiced());
}

TEST(VoiceRunTest, FloorIsTheQuietestFifth)
{
    VoiceRun quiet;
    // A buffer counts by where it ends: this one ends at 0.31 s. With the nine that follow there
    // are ten readings of -60, and the single -20 does not lift the floor.
    quiet.hear(-60, 0.31); // heard within the first 0.3 s plus this one: counted, it ends after 0.3 s
    for (int i = 0; i < 9; ++i)
        quiet.hear(-60, 0.01);
    quiet.hear(-20, 0.01);
    EXPECT_EQ(quiet.floor(), -60);

    VoiceRun room;
    // Same timing as above, with 0.4 s heard in all. The -60 readings came through because they
    // lie below the cap, while -40 lies above it and is reported as -50.
    room.hear(-40, 0.31);
    for (int i = 0; i < 9; ++i)
        room.hear(-40, 0.01);
    EXPECT_EQ(room.floor(), -50); // still warming up: capped

    VoiceRun early;
    // With its only reading skipped, the floor stays at the -50 of a fresh run.
    early.hear(-60, 0.3); // exactly 0.3 s heard: skipped
    EXPECT_EQ(early.floor(), -50);

    VoiceRun loud;
    // Levels above zero are held at 0, so 3 does not show in the peak.
    loud.hear(3, 0.4);
    EXPECT_EQ(loud.peak(), 0);
    VoiceRun half;
    // At 0.6 s the warming up is over, otherwise the floor would be capped at -50 here too.
    half.hear(-0.5, 0.6);
    EXPECT_EQ(half.floor(), -1); // -0.5 rounds away from zero, to bin 1
}

TEST(TakeLogTest, Lines)
{
    const ID id{812, 4};
    EXPECT_EQ(TakeLog::launch(812), "dictation: take-protocol 2 pid 812");
    EXPECT_EQ(TakeLog::start(id, Source::key), "dictation: take #812.4 start key");
    // Seconds are written as whole milliseconds, so 0.0004 s is 0.4 ms and becomes 0. A negative
    // or infinite delay is written as 0 too, which keeps the field a plain number.
    EXPECT_EQ(TakeLog::stop(id, Stop::noSound, 0.0004), "dictation: take #812.4 stop no-sound +0ms");
    EXPECT_EQ(TakeLog::stop(id, Stop::key, 1.5), "dictation: take #812.4 stop key +1500ms");
    EXPECT_EQ(TakeLog::stop(id, Stop::key, -2), "dictation: take #812.4 stop key +0ms");
    EXPECT_EQ(TakeLog::stop(id, Stop::key, std::numeric_limits<double>::infinity()),
              "dictation: take #812.4 stop key +0ms");
    // A pause without a reason still gets a word, so the line keeps its shape; a paste has no
    // reason to give and ends there.
    EXPECT_EQ(TakeLog::route(id, false, std::nullopt), "dictation: take #812.4 route pause unknown");
    EXPECT_EQ(TakeLog::route(id, true, std::nullopt), "dictation: take #812.4 route paste");
    EXPECT_EQ(TakeLog::end(id, TakeLog::End::kept), "dictation: take #812.4 end kept");
}

TEST(TakeLogTest, RecordsReadBackFromTheLog)
{
    const ID id{812, 4};
    using Record = TakeLog::Record;
    EXPECT_EQ(TakeLog::read(TakeLog::start(id, Source::key)), (Record{id, "start key"}));
    // Text before the line, such as a time stamp, is skipped. The reason comes back as no-field
    // because the space was replaced when the line was written.
    EXPECT_EQ(TakeLog::read("2026-01-02 10:11:12 " + TakeLog::route(id, false, QStringLiteral("no field"))),
              (Record{id, "route pause no-field"}));
    EXPECT_EQ(TakeLog::read(TakeLog::end(ID{-3, 12}, TakeLog::End::kept)), (Record{ID{-3, 12}, "end kept"}));
    // Each of these misses one thing: the take mark, the second number, a numeric second number,
    // any words after the ID, or everything.
    for (const QString& other :
         {TakeLog::launch(812), QStringLiteral("dictation: capture 812.4 delivers behind"),
          QStringLiteral("dictation: take #812 start key"), QStringLiteral("dictation: take #812.x start key"),
          QStringLiteral("dictation: take #812.4 "), QString()}) {
        SCOPED_TRACE(other.toStdString());
        EXPECT_EQ(TakeLog::read(other), std::nullopt);
    }
}

TEST(TakeLogTest, Tokens)
{
    EXPECT_EQ(TakeLog::token("no field"), "no-field");
    EXPECT_EQ(TakeLog::token(""), "unknown");
    EXPECT_EQ(TakeLog::token("caf\u00e9"), "caf-");
    EXPECT_EQ(TakeLog::token("cafe\u0301"), "caf-"); // one character, two code points
    // The carriage return and line feed together count as one character, so they leave one hyphen
    // and not two.
    EXPECT_EQ(TakeLog::token("a\r\nb"), "a-b");
    EXPECT_EQ(TakeLog::token("focus-app_changed.2"), "focus-app_changed.2");
}

TEST(LiveCheckTest, ComparisonLines)
{
    Transcript live, file;
    live.text = file.text = QStringLiteral("one two");
    // The largest gap is at the first word, 0 against 0.04 s, hence 40ms; the second word's end
    // differs by only 10 ms.
    live.words = {{0, 0.5, "one"}, {0.6, 1.0, "two"}};
    file.words = {{0.04, 0.5, "one"}, {0.6, 1.01, "two"}};
    EXPECT_EQ(WordChooser::checkLine(live, file), "dictation: live check same (word times within 40ms)");
    // With unequal word counts the times cannot be paired, so the line gives the counts instead.
    // It still says same, because the texts are equal.
    file.words.pop_back();
    EXPECT_EQ(WordChooser::checkLine(live, file), "dictation: live check same (2 words live, 1 in the file)");
    // The text is reshaped to fit one log line: the capital is lowered, the colon becomes a
    // semicolon, the line break a space and the arrow a single character.
    file.text = QStringLiteral("Dictation: two\nlines -> here");
    EXPECT_EQ(WordChooser::checkLine(live, file),
              "dictation: live check differs: one two | dictation; two lines \u2192 here");
    // Cut at 200 characters as a person counts them, never inside an emoji or an accented letter.
    const QString grin = QStringLiteral("\U0001F600"), accented = QStringLiteral("e\u0301");
    struct Cut {
        QString text, kept;
    };
    // 150 emoji take 300 UTF-16 units and are still left whole, so the count is not of units. 201
    // accented letters, two code points each, lose just the last letter.
    for (const Cut& cut : {Cut{QString(300, 'a'), QString(200, 'a') + QStringLiteral("\u2026")},
                           Cut{grin.repeated(150), grin.repeated(150)},
                           Cut{grin.repeated(250), grin.repeated(200) + QStringLiteral("\u2026")},
                           Cut{accented.repeated(201), accented.repeated(200) + QStringLiteral("\u2026")}})
        EXPECT_EQ(WordChooser::spoken(cut.text), cut.kept) << cut.text.size();
}
