// The dictionary in the running program: a name the engine mishears is heard by the hearing test through the
// real speech engine, gets its spelling rules, and is then pasted as written when a person says it.

#include "base/Files.h"
#include "base/Json.h"
#include "base/Paths.h"
#include "dictionary/WordList.h"
#include "dictionary/WordRules.h"
#include "support/DesktopApp.h"
#include "support/DesktopPerson.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

#include <csignal>

#include <gtest/gtest.h>

using namespace tolva;
using test::DesktopPerson::run;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

/// The newest capture folder of the library.
std::optional<Path> newestCapture()
{
    const QDir library(Paths::join(QDir::homePath(), u"Documents/Tolva"_s));
    const QStringList found = library.entryList({u"*.tolva"_s}, QDir::Dirs, QDir::Name);
    if (found.isEmpty())
        return std::nullopt;
    return library.filePath(found.last());
}

/// The dictionary edits of a capture's delivered.json, as "heard>written".
QStringList dictionaryEdits(const Path& capture)
{
    QStringList edits;
    const auto delivered = Json::readObject(Paths::join(capture, u"delivered.json"_s));
    if (!delivered)
        return edits;
    for (const QJsonValue& edit : delivered->value(u"edits"_s).toArray())
        if (edit[u"kind"_s].toString() == u"dictionary"_s)
            edits.append(edit[u"heard"_s].toString() + u'>' + edit[u"written"_s].toString());
    return edits;
}

} // namespace

TEST(HearingDesktop, ANameAddedToTheDictionaryIsHeardAndThenPastedAsWritten)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    test::TempDir dir;
    // The engine writes this name "Thruxton" when this voice says it.
    const QString name = u"Thraxton"_s;
    const Path speech = dir.file(u"speech.wav"_s);
    ASSERT_TRUE(
        test::DesktopPerson::writeVoiceClip(speech, u"Please send the report to Thraxton today."_s, u"kal16"_s));
    const auto word = WordList::add(name);
    ASSERT_TRUE(word);

    test::DesktopApp app;
    app.start();
    // The first sweep waits for the launch to settle; the clips are spoken and read back one at a time.
    ASSERT_TRUE(app.waitForLog(u"dictionary: heard \"Thraxton\""_s, 1, 240s)) << app.log().toStdString();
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
    EXPECT_TRUE(safe.contains(u"thruxton"_s)) << safe.join(u", "_s).toStdString();

    const Path note = dir.file(u"note.txt"_s);
    ASSERT_TRUE(Files::writeAtomically(note, QByteArray()));
    QProcess editor;
    editor.start(u"mousepad"_s, {u"--disable-server"_s, note});
    ASSERT_TRUE(test::DesktopPerson::waitForFocus(u"note.txt"_s)) << "Mousepad never took the focus";

    // A person holds Right Ctrl, says the sentence and lets go.
    ASSERT_TRUE(test::DesktopPerson::dictate(app, speech)) << app.log().toStdString();

    QString saved;
    const bool landed = test::waitUntil(
        [&] {
            (void)run(u"xdotool"_s, {u"key"_s, u"ctrl+s"_s});
            saved = QString::fromUtf8(Files::read(note).value_or(QByteArray()));
            return saved.contains(u"report to Thraxton today"_s);
        },
        30s);
    EXPECT_TRUE(landed) << saved.toStdString() << "\n" << app.log().toStdString();
    // What the person sees, for whoever looks into a failure.
    (void)run(u"import"_s,
              {u"-window"_s, u"root"_s,
               Paths::join(qEnvironmentVariable("TOLVA_TEST_SHOTS", QDir::tempPath()), u"hearing-after.png"_s)});
    // The name came from the dictionary, not from a lucky hearing.
    const auto capture = newestCapture();
    ASSERT_TRUE(capture);
    EXPECT_TRUE(dictionaryEdits(*capture).contains(u"Thruxton>Thraxton"_s))
        << dictionaryEdits(*capture).join(u", "_s).toStdString();

    editor.terminate();
    if (!editor.waitForFinished(5000))
        editor.kill();
    EXPECT_EQ(app.stop(SIGTERM), 0);
}
