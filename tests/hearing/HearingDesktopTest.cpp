// The dictionary in the running program: a name the engine mishears is heard by the hearing test through the
// real speech engine, gets its spelling rules, and is then pasted as written when a person says it.

#include "base/Files.h"
#include "base/Paths.h"
#include "dictionary/WordList.h"
#include "dictionary/WordRules.h"
#include "support/DesktopApp.h"
#include "support/Dictating.h"
#include "support/Person.h"
#include "support/Speaking.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QDir>

#include <csignal>

#include <gtest/gtest.h>

using namespace tolva;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

TEST(HearingDesktop, ANameAddedToTheDictionaryIsHeardAndThenPastedAsWritten)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    test::TempDir dir;
    // The engine mishears this name ("Zorveth") when this voice says it.
    const QString name = u"Zorvath"_s;
    const Path speech = dir.file(u"speech.wav"_s);
    ASSERT_TRUE(test::writeVoiceClip(speech, u"Please send the report to Zorvath today."_s, u"kal16"_s));
    const auto word = WordList::add(name);
    ASSERT_TRUE(word);

    test::DesktopApp app;
    app.start();
    // The first sweep waits for the launch to settle; the clips are spoken and read back one at a time.
    ASSERT_TRUE(app.waitForLog(u"dictionary: heard \"Zorvath\""_s, 1, 240s)) << app.log().toStdString();
    const auto entries = WordRules::load().words;
    const auto entry = entries.find(word->id);
    ASSERT_NE(entry, entries.end());
    EXPECT_EQ(entry->second.spelling, name);
    EXPECT_FALSE(entry->second.engine.isEmpty());
    EXPECT_EQ(entry->second.locale, u"en_US"_s);
    EXPECT_GE(entry->second.clips * 2, 16) << "fewer than half of the clips were spoken and read back";
    QStringList safe;
    for (const WordRules::Variant& v : entry->second.variants)
        if (v.kind == u"safe"_s)
            safe.append(v.heard);
    ASSERT_FALSE(safe.isEmpty()) << "the hearing found no safe way the engine writes the name";

    test::Editor editor(dir.file(u"note.txt"_s));
    ASSERT_TRUE(editor.focused()) << "Mousepad never took the focus";

    // A person holds Right Ctrl, says the sentence and lets go, one line per take. The engine does not hear the
    // name the same way every time; a take heard as one of the forms the hearing found is pasted as written, by
    // the rule made from that form. A take heard otherwise is said again, up to three times in all.
    const auto byHearing = [&](const test::Take& take) {
        return take.line.contains(u"report to Zorvath today"_s) &&
               std::any_of(take.edits.begin(), take.edits.end(), [&](const QString& edit) {
                   return edit.endsWith(u">Zorvath"_s) && safe.contains(edit.section(u'>', 0, 0).toLower());
               });
    };
    const auto takes = test::dictateUntil(app, speech, editor, 1, 3, byHearing);
    EXPECT_TRUE(!takes.empty() && byHearing(takes.back()))
        << "heard as " << safe.join(u", "_s).toStdString() << "; pasted:\n"
        << test::describe(takes) << "\n"
        << app.log().toStdString();
    // What the person sees, for whoever looks into a failure.
    test::screenshot(u"hearing-after"_s);
    editor.close();
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

TEST(HearingDesktop, AWordAddedWhileTheSpeechModelIsNotYetThereIsHeardOnceItIs)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    // The desktop lends the program a prepared model; until it is put back, this home has none, as a first
    // launch has while the model is still being fetched.
    const Path speech = Paths::join(qEnvironmentVariable("XDG_DATA_HOME"), u"Tolva/Speech"_s);
    const Path away = speech + u".away"_s;
    ASSERT_TRUE(QDir().rename(speech, away)) << "the desktop lent no speech model";
    const auto word = WordList::add(u"Quillmore"_s);
    ASSERT_TRUE(word);

    test::DesktopApp app;
    app.start();
    // The first sweep, once the launch has settled, finds no model: nothing is spoken for nothing.
    ASSERT_TRUE(app.waitForLog(u"dictionary: no speech model yet; the words are heard once it is ready"_s, 1, 120s))
        << app.log().toStdString();
    EXPECT_FALSE(app.log().contains(u"dictionary: hearing \"Quillmore\""_s));

    // The model arrives: the word is heard without a new launch or a change to the list.
    ASSERT_TRUE(QDir().rename(away, speech));
    EXPECT_TRUE(app.waitForLog(u"dictionary: heard \"Quillmore\""_s, 1, 300s)) << app.log().toStdString();
    EXPECT_EQ(WordRules::load().words.count(word->id), 1u);
    EXPECT_EQ(app.stop(SIGTERM), 0);
    ASSERT_TRUE(WordList::remove(word->id));
}
