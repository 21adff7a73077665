/*
 * Drives decide() with written-out takes and compares the whole Outcome, so the chosen route, the
 * text left over and the reason for a near miss are checked together. route() builds the word
 * timings from the text through timed() and supplies two agents and an English locale unless a
 * test passes others. The takes show that a phrase is set apart either by punctuation in the text
 * or by a longer gap between word times. They also show that the marks flag opens some routes and
 * shuts others.
 */
#include "dictation/VoiceRoute.h"

#include <gtest/gtest.h>

using namespace tolva::VoiceRoute;

namespace {

/// Words at 0.4 s apart, each 0.3 s long, with `pauses` seconds more before the words of the given indexes.
std::vector<Word> timed(const QString& text, std::map<int, double> pauses = {})
{
    // Without extra pauses the silence between two words is 0.4 - 0.3 = 0.1 s, too short to count
    // as a break in the tests below.
    std::vector<Word> words;
    double at = 0;
    int i = 0;
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
        // The pause is added to the running clock, so the later words move with it. The count()
        // test keeps operator[] from inserting an entry for an index without a pause.
        at += pauses.count(i) ? pauses[i] : 0;
        words.push_back({at, at + 0.3, word});
        at += 0.4;
        ++i;
    }
    return words;
}

Outcome route(const QString& text, bool marks, bool nowhere = false, QStringList agents = {"Ada", "Bob"},
              std::map<int, double> pauses = {}, const QString& locale = "en_US")
{
    return decide(text, timed(text, pauses), marks, nowhere, agents, locale);
}

} // namespace

TEST(VoiceRouteTest, SendsAtTheEndAndAtTheStart)
{
    // The second argument is the text to deliver, with the routing phrase cut out. The third is
    // the phrase as spoken, without its closing full stop.
    EXPECT_EQ(route("Please fix the login page. Send it to Ada.", true),
              Outcome::send("Ada", "Please fix the login page.", "Send it to Ada"));
    EXPECT_EQ(route("Please fix the login page. Send it to Ada.", false), Outcome::nearMiss("no marks"));
    // Nowhere to paste counts as a take that would not simply paste.
    EXPECT_EQ(route("Please fix the login page. Send it to Ada.", false, true).kind, Outcome::Kind::send);
    // With the phrase cut from the front, the rest becomes the sentence, so "the button" comes
    // back as "The button".
    EXPECT_EQ(route("Send this to Ada, the button is wrong", true),
              Outcome::send("Ada", "The button is wrong", "Send this to Ada"));
    EXPECT_EQ(route("Ada: check the header", true), Outcome::send("Ada", "Check the header", "Ada"));
}

TEST(VoiceRouteTest, AStartPhraseNeedsABreak)
{
    // Same words as the next case but evenly timed: neither a comma nor a gap parts the name from
    // the message.
    EXPECT_EQ(route("Send it to Ada the button is wrong", true), Outcome::nearMiss("start phrase without a break"));
    // A pause of 0.35 s after the name sets it apart.
    EXPECT_EQ(route("Send it to Ada the button is wrong", true, false, {"Ada", "Bob"}, {{4, 0.3}}),
              Outcome::send("Ada", "The button is wrong", "Send it to Ada"));
    // Both sentences are valid routes, so no agent is picked. The reason lists the names in spoken
    // order.
    EXPECT_EQ(route("Send it to Ada. Send it to Bob.", true), Outcome::nearMiss("two routes: Ada, Bob"));
    // The two agents differ only in case and match the same spoken name. The reason gives the
    // folded form, hence the lower case.
    EXPECT_EQ(route("Fix it. Send it to Ada.", true, false, {"Ada", "ada"}), Outcome::nearMiss("ambiguous: ada"));
    EXPECT_EQ(route("The page is broken send it to Ada", true), Outcome::nearMiss("end phrase without a break"));
}

TEST(VoiceRouteTest, CommandsAndTheLastCaptureAreWholeTakes)
{
    // "Okay", "please", the comma and the full stop do not keep the command from matching the
    // whole take. The same words on a take with marks are ordinary text.
    EXPECT_EQ(route("Okay, open the settings please.", false), Outcome::run(Command::openSettings));
    EXPECT_EQ(route("Okay, open the settings please.", true), Outcome::none());
    EXPECT_EQ(route("Send the last one to Ada", false), Outcome::sendLast("Ada"));
    // One word beyond the phrase is enough to stop it, since nothing may be left over when the
    // last capture is sent.
    EXPECT_EQ(route("Send the last one to Ada now", false), Outcome::nearMiss("send last, not the whole take"));
    EXPECT_EQ(route("Send the last one to Carol", false), Outcome::nearMiss("unknown name: carol"));
}

TEST(VoiceRouteTest, ATrailingEscapeWordCancels)
{
    // The full stop is the break here, so the evenly timed words suffice. What stands before the
    // escape word is handed back unchanged, and a lone "cancel" hands back an empty text.
    EXPECT_EQ(route("Buy milk. Cancel", false), Outcome::cancel("Buy milk."));
    EXPECT_EQ(route("cancel", false), Outcome::cancel(""));
    EXPECT_EQ(route("buy milk cancel", false), Outcome::none());
    // "milk" ends at 0.7 s and "cancel" starts at 0.8 + 0.4 = 1.2 s. That 0.5 s gap turns the word
    // into a command, where the 0.1 s gap above left it as text.
    EXPECT_EQ(route("buy milk cancel", false, false, {}, {{2, 0.4}}), Outcome::cancel("buy milk"));
}

TEST(VoiceRouteTest, EnglishOnly)
{
    // The phrase would route under the default en_US; the locale alone turns it into none.
    EXPECT_EQ(route("Send it to Ada.", true, false, {"Ada"}, {}, "de_DE"), Outcome::none());
    // Folding lowers case, drops accents, straightens curly apostrophes and keeps those inside a
    // word. An apostrophe followed by a space is dropped, as the next case shows.
    EXPECT_EQ(fold("Caf\u00e9 don\u2019t O'Neil's"), (QStringList{"cafe", "don't", "o'neil's"}));
    EXPECT_EQ(fold("it' s"), (QStringList{"it", "s"}));
}

// Each reason a phrase falls short of a route, where the take starts and where it ends; the first one heard wins.
TEST(VoiceRouteTest, NearMissesAtEitherEnd)
{
    struct Row {
        const char* text;
        bool marks;
        Outcome outcome;
        // Rows that leave this out get Ada and Bob, the same pair route() defaults to.
        QStringList agents = {"Ada", "Bob"};
    };
    // The last two rows differ only in marks. Without them neither end can route, and the unknown
    // Carol at the start is reported instead of "no marks". With them the valid route at the end
    // beats the near miss at the start, whose words stay in the message.
    const Row rows[] = {
        {"Send the last one to Ada", true, Outcome::nearMiss("send last on a take with marks")},
        {"Fix the header. Send the last.", true, Outcome::nearMiss("send last on a take with marks")},
        {"Save this to Ada, the button is wrong", true, Outcome::nearMiss("collection verb, no collection: ada")},
        {"Fix the header. Save it to Ada.", true, Outcome::nearMiss("collection verb, no collection: ada")},
        {"Send it to Ada, fix the header", true, Outcome::nearMiss("ambiguous: ada"), {"Ada", "ada"}},
        {"Send it to Carol, fix the header", true, Outcome::nearMiss("unknown name: carol")},
        {"Fix the header. Send it to Carol.", true, Outcome::nearMiss("unknown name: carol")},
        // Without "it" or "this" an unknown word after "to" is only words.
        {"Send to Carol, fix the header", true, Outcome::none()},
        {"Fix the header. Send to Carol.", true, Outcome::none()},
        {"Send it to Ada, the button is wrong", false, Outcome::nearMiss("no marks")},
        {"Ada: check the header", false, Outcome::nearMiss("no marks")},
        {"Send it to Carol, fix it. Send it to Ada.", false, Outcome::nearMiss("unknown name: carol")},
        {"Send it to Carol, fix it. Send it to Ada.", true,
         Outcome::send("Ada", "Send it to Carol, fix it.", "Send it to Ada")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(route(row.text, row.marks, false, row.agents), row.outcome);
    }
}
