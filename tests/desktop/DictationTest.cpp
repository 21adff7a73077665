// The first dictation end to end in the running program: the hold key held while a person talks into the
// microphone, and the words land in the editor that kept the focus, with the capture kept in the library.
#include "base/Files.h"
#include "base/Paths.h"
#include "support/DesktopApp.h"
#include "support/Speaking.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>

#include <gtest/gtest.h>

using namespace tolva;
using namespace std::chrono_literals;

namespace {

const QString rightCtrl = QStringLiteral("105");

bool runs(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return false;
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString focusedName()
{
    QString window, name;
    if (!runs(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}, &window))
        return {};
    (void)runs(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window}, &name);
    return name;
}

/// The words of a text, folded to lower case, without its punctuation.
QStringList words(const QString& text)
{
    return text.toLower().split(QRegularExpression(QStringLiteral("[^\\p{L}\\p{N}']+")), Qt::SkipEmptyParts);
}

void screenshot(const QString& name)
{
    const QString folder = qEnvironmentVariable("TOLVA_TEST_SHOTS", QDir::tempPath());
    (void)runs(QStringLiteral("import"),
               {QStringLiteral("-window"), QStringLiteral("root"), Paths::join(folder, name + QStringLiteral(".png"))});
}

} // namespace

TEST(Dictation, AHeldKeyPutsTheSpokenWordsIntoTheFocusedEditor)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    test::TempDir dir;
    const Path speech = dir.file(QStringLiteral("speech.wav"));
    const QString sentence = QStringLiteral("The quick brown fox jumps over the lazy dog.");
    ASSERT_TRUE(test::writeSpokenClip(speech, sentence, 140));
    const Path note = dir.file(QStringLiteral("note.txt"));
    ASSERT_TRUE(Files::writeAtomically(note, QByteArray()));

    test::DesktopApp app;
    app.start();
    ASSERT_TRUE(app.waitForLog(QStringLiteral("hold-key: Right Ctrl, hold to capture Right Ctrl")))
        << app.log().toStdString();

    QProcess editor;
    editor.start(QStringLiteral("mousepad"), {QStringLiteral("--disable-server"), note});
    ASSERT_TRUE(test::waitUntil([] { return focusedName().contains(QStringLiteral("note.txt")); }, 20s))
        << "Mousepad never took the focus";

    // A person holds the key, says the sentence and lets go.
    ASSERT_TRUE(runs(QStringLiteral("xdotool"),
                     {QStringLiteral("keydown"), QStringLiteral("--delay"), QStringLiteral("0"), rightCtrl}));
    ASSERT_TRUE(app.waitForLog(QStringLiteral("dictation: first sample"))) << app.log().toStdString();
    QProcess talk;
    talk.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("speaker"), speech});
    ASSERT_TRUE(talk.waitForStarted());
    ASSERT_TRUE(talk.waitForFinished(30000));
    screenshot(QStringLiteral("dictation-during"));
    ASSERT_TRUE(runs(QStringLiteral("xdotool"), {QStringLiteral("keyup"), rightCtrl}));

    const QRegularExpression end(QStringLiteral("dictation: take #\\S+ end "));
    ASSERT_TRUE(test::waitUntil([&] { return app.log().contains(end); }, 60s)) << app.log().toStdString();
    EXPECT_TRUE(focusedName().contains(QStringLiteral("note.txt"))) << "the editor lost the focus";

    // The words are in the editor: it saves them, and the file holds them.
    QStringList saved;
    const bool landed = test::waitUntil(
        [&] {
            (void)runs(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+s")});
            const auto text = Files::read(note);
            saved = text ? words(QString::fromUtf8(*text)) : QStringList{};
            return saved == words(sentence);
        },
        20s);
    screenshot(QStringLiteral("dictation-after"));
    EXPECT_TRUE(landed) << saved.join(QLatin1Char(' ')).toStdString() << "\n" << app.log().toStdString();

    // The capture is in the library with its transcript, and its take ended once.
    const QString library = Paths::join(QDir::homePath(), QStringLiteral("Documents/Tolva"));
    const QStringList captures = QDir(library).entryList({QStringLiteral("*.tolva")}, QDir::Dirs);
    ASSERT_EQ(captures.size(), 1) << captures.join(QLatin1Char(' ')).toStdString();
    const QString capture = Paths::join(library, captures.first());
    EXPECT_TRUE(
        test::waitUntil([&] { return Files::exists(Paths::join(capture, QStringLiteral("transcript.json"))); }));
    EXPECT_EQ(app.log().count(end), 1) << app.log().toStdString();

    editor.terminate();
    if (!editor.waitForFinished(5000))
        editor.kill();
    EXPECT_EQ(app.stop(SIGTERM), 0);
}
