// Takes in the running program, driven as a person would: the real hold key, Escape and clicks through XTEST,
// spoken sentences into the microphone, and an editor that keeps the focus. One launch serves every take, in
// the order written here; each take must have ended, exactly once, before the next begins.
#include "base/Files.h"
#include "base/Json.h"
#include "base/Paths.h"
#include "support/DesktopApp.h"
#include "support/Dictating.h"
#include "support/LogText.h"
#include "support/Person.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QDir>
#include <QJsonArray>
#include <QPoint>
#include <QRegularExpression>
#include <QScopeGuard>

#include <csignal>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

using namespace tolva;
using namespace std::chrono_literals;
using test::Person;
using test::TakeLines;

namespace {

const QString first = QStringLiteral("The quick brown fox jumps over the lazy dog.");
const QString second = QStringLiteral("Please call me back tomorrow morning.");
const QString third = QStringLiteral("We will meet at the station at noon.");

QString library() { return Paths::join(QDir::homePath(), QStringLiteral("Documents/Tolva")); }

QStringList captures() { return QDir(library()).entryList({QStringLiteral("*.tolva")}, QDir::Dirs, QDir::Name); }

/// The offer bar of a paused take, with no agent connected: with a field to paste into, and with none.
const QStringList pasteChoices{QStringLiteral("resume"), QStringLiteral("paste"), QStringLiteral("copy"),
                               QStringLiteral("discard")};
const QStringList saveChoices{QStringLiteral("resume"), QStringLiteral("save"), QStringLiteral("copy"),
                              QStringLiteral("discard")};

class DictationDesktop : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_files = std::make_unique<test::TempDir>();
        s_app = std::make_unique<test::DesktopApp>();
        s_app->start();
        s_ready = s_app->waitForLog(QStringLiteral("hold-key: Right Ctrl, hold to capture Right Ctrl"), 1, 30s);
        s_editor = std::make_unique<test::Editor>(s_files->file(QStringLiteral("note.txt")));
    }

    static void TearDownTestSuite()
    {
        s_editor.reset();
        if (s_app) {
            EXPECT_EQ(s_app->stop(SIGTERM), 0);
        }
        s_app.reset();
        s_files.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
        ASSERT_TRUE(s_ready) << log().toStdString();
        ASSERT_TRUE(s_app->isRunning());
        ASSERT_TRUE(s_editor->clear()) << "the editor could not be emptied";
        m_takesBefore = TakeLines::started(log());
    }

    void TearDown() override
    {
        // Whatever the case, its takes are over once it is: none is left to disturb the next case.
        EXPECT_TRUE(test::waitUntil([&] { return allEnded(); }, 30s)) << log().toStdString();
        EXPECT_TRUE(TakeLines::eachEndedOnce(log())) << log().toStdString();
    }

    [[nodiscard]] static QString log() { return s_app->log(); }

    [[nodiscard]] static bool allEnded()
    {
        const auto takes = TakeLines::read(log());
        return std::all_of(takes.begin(), takes.end(), [](const auto& take) { return !take.ends.isEmpty(); });
    }

    /// The end lines of the `n`th take of this case (from 0), once it has one.
    [[nodiscard]] QStringList endsOf(int n, std::chrono::milliseconds timeout = 60s) const
    {
        QStringList ends;
        (void)test::waitUntil(
            [&] {
                ends = TakeLines::endsOf(log(), m_takesBefore + n);
                return !ends.isEmpty();
            },
            timeout);
        return ends;
    }

    /// Waits until the `n`th take of this case has started and hears the microphone.
    [[nodiscard]] bool listening(int n) const
    {
        return s_app->waitForLog(QStringLiteral("dictation: first sample"), m_takesBefore + n + 1, 30s);
    }

    /// Waits for the pause chooser to have shown `count` times in this run.
    [[nodiscard]] static bool pauseShown(int count)
    {
        return s_app->waitForLog(QStringLiteral("dictation: pause chooser"), count, 60s);
    }

    /// Where the button `name` of the lumo's offer bar is, once the program has placed a bar since `since` and
    /// the button's icon has faded in; nothing when it never showed. The bar has the buttons `names`, in order.
    static std::optional<QPoint> offerButton(const test::LogSince& since, const QString& name, const QStringList& names)
    {
        std::vector<test::OfferButton> bar;
        if (!test::waitUntil([&] { return !(bar = test::offerBar(since.text())).empty(); }, 20s)) {
            ADD_FAILURE() << "the offer bar was never placed\n" << log().toStdString();
            return std::nullopt;
        }
        QStringList shown;
        for (const test::OfferButton& button : bar)
            shown.append(button.name);
        EXPECT_EQ(shown, names);
        const auto button = test::offerButton(since.text(), name);
        if (!button) {
            ADD_FAILURE() << "the offer bar has no " << name.toStdString();
            return std::nullopt;
        }
        // The bar fades in: a button is there once its white icon is on the screen.
        if (!test::waitUntil([&] { return test::brightestAt(button->x(), button->y()) > 0.4; }, 20s)) {
            ADD_FAILURE() << "the offer bar's button never showed";
            return std::nullopt;
        }
        return button;
    }

    /// Clicks the button `name` of the lumo's offer bar placed since `since`.
    static void choose(const test::LogSince& since, const QString& name, const QStringList& names)
    {
        if (const auto button = offerButton(since, name, names)) {
            EXPECT_TRUE(test::clickAt(*button));
        }
    }

    static inline std::unique_ptr<test::TempDir> s_files;
    static inline std::unique_ptr<test::DesktopApp> s_app;
    static inline std::unique_ptr<test::Editor> s_editor;
    static inline bool s_ready = false;
    int m_takesBefore = 0;
    Person m_person;
};

TEST_F(DictationDesktop, AHeldKeyPutsTheSpokenWordsIntoTheFocusedEditor)
{
    const test::LogSince since;
    m_person.pressHoldKey();
    ASSERT_TRUE(listening(0)) << log().toStdString();
    m_person.say(first);
    test::screenshot(QStringLiteral("dictation-during"));
    m_person.releaseHoldKey();

    EXPECT_EQ(endsOf(0), QStringList{QStringLiteral("pasted")}) << log().toStdString();
    QStringList saved;
    EXPECT_TRUE(s_editor->holds(test::words(first), &saved)) << saved.join(QLatin1Char(' ')).toStdString();
    test::screenshot(QStringLiteral("dictation-after"));
    EXPECT_TRUE(s_editor->focused()) << "the editor lost the focus";
    // The words were heard while the person talked, not read again from the file after the release.
    EXPECT_EQ(since.count(QStringLiteral("dictation: live words used")), 1) << since.text().toStdString();
    EXPECT_EQ(since.count(QStringLiteral("dictation: live words not used")), 0) << since.text().toStdString();

    // The capture is in the library with its transcript.
    const QStringList kept = captures();
    ASSERT_FALSE(kept.isEmpty());
    const Path capture = Paths::join(library(), kept.last());
    EXPECT_TRUE(
        test::waitUntil([&] { return Files::exists(Paths::join(capture, QStringLiteral("transcript.json"))); }));
}

TEST_F(DictationDesktop, ATapStartsAndATapStops)
{
    m_person.tapHoldKey();
    ASSERT_TRUE(listening(0)) << log().toStdString();
    m_person.say(second);
    m_person.tapHoldKey();

    EXPECT_EQ(endsOf(0), QStringList{QStringLiteral("pasted")}) << log().toStdString();
    QStringList saved;
    EXPECT_TRUE(s_editor->holds(test::words(second), &saved)) << saved.join(QLatin1Char(' ')).toStdString();
}

TEST_F(DictationDesktop, EscapePausesATakeThatResumesAndIsPastedWhole)
{
    const int pausesBefore = static_cast<int>(log().count(QStringLiteral("dictation: pause chooser")));
    m_person.tapHoldKey();
    ASSERT_TRUE(listening(0)) << log().toStdString();
    m_person.say(first);
    m_person.key(QStringLiteral("Escape"));
    ASSERT_TRUE(pauseShown(pausesBefore + 1)) << log().toStdString();
    EXPECT_TRUE(TakeLines::endsOf(log(), m_takesBefore).isEmpty()) << "a paused take has not ended";

    // A press resumes the same take in a second stretch, and a second Escape pauses it again.
    m_person.tapHoldKey();
    ASSERT_TRUE(s_app->waitForLog(QStringLiteral(" resume"), 1)) << log().toStdString();
    ASSERT_TRUE(s_app->waitForLog(QStringLiteral("dictation: first sample"), m_takesBefore + 2, 30s));
    m_person.say(second);
    const test::LogSince paused;
    m_person.key(QStringLiteral("Escape"));
    ASSERT_TRUE(pauseShown(pausesBefore + 2)) << log().toStdString();
    test::screenshot(QStringLiteral("dictation-pause-chooser"));

    // The chooser offers resume, paste, copy and discard; paste lands both stretches as one text.
    choose(paused, QStringLiteral("paste"), pasteChoices);
    EXPECT_TRUE(s_app->waitForLog(QStringLiteral("chooser: paste clicked"))) << log().toStdString();
    // The click's age is read against the display server's stamp of the real click.
    const auto aged = QRegularExpression(QStringLiteral("chooser: paste clicked, event (\\d+)ms old")).match(log());
    ASSERT_TRUE(aged.hasMatch()) << log().toStdString();
    EXPECT_LT(aged.captured(1).toInt(), 5000);
    EXPECT_EQ(endsOf(0), QStringList{QStringLiteral("pasted")}) << log().toStdString();
    QStringList saved;
    EXPECT_TRUE(s_editor->holds(test::words(first) + test::words(second), &saved))
        << saved.join(QLatin1Char(' ')).toStdString() << "\n"
        << log().toStdString();
    EXPECT_EQ(TakeLines::started(log()), m_takesBefore + 1) << "the resumed stretch began a take of its own";
}

TEST_F(DictationDesktop, TwoTakesBackToBackArePastedInTheOrderTheyWereTaken)
{
    m_person.pressHoldKey();
    ASSERT_TRUE(listening(0)) << log().toStdString();
    m_person.say(first);
    m_person.releaseHoldKey();
    // The second take starts while the first is still being finished.
    m_person.pressHoldKey();
    ASSERT_TRUE(listening(1)) << log().toStdString();
    m_person.say(third);
    m_person.releaseHoldKey();

    EXPECT_EQ(endsOf(0), QStringList{QStringLiteral("pasted")}) << log().toStdString();
    EXPECT_EQ(endsOf(1), QStringList{QStringLiteral("pasted")}) << log().toStdString();
    QStringList saved;
    EXPECT_TRUE(s_editor->holds(test::words(first) + test::words(third), &saved))
        << saved.join(QLatin1Char(' ')).toStdString() << "\n"
        << log().toStdString();
}

TEST_F(DictationDesktop, SpeechWithoutAPauseIsKeptPastTheStrayGuard)
{
    // Some ten seconds of speech with no pause in it, faint and at a level held steady from the first sample on,
    // which the level of the sound alone may take for the room. It lasts past the moment when a take in which
    // nobody spoke is let go, and its first words are read only after that: the engine must have told that
    // someone speaks before.
    const QRegularExpression told(QStringLiteral("voice heard by the engine \\+([0-9]+)ms"));
    const auto toldBefore = log().count(told);
    const QString unbroken = QStringLiteral(
        "Our team will review the quarterly budget report and then send the updated numbers to everyone in the "
        "finance department before the end of next week so that planning for the new year can begin");
    m_person.pressHoldKey();
    ASSERT_TRUE(listening(0)) << log().toStdString();
    m_person.sayAtAHeldLevel(unbroken, -45);
    m_person.releaseHoldKey();

    EXPECT_EQ(endsOf(0), QStringList{QStringLiteral("pasted")}) << log().toStdString();
    ASSERT_EQ(log().count(told), toldBefore + 1) << log().toStdString();
    QRegularExpressionMatch last;
    for (auto it = told.globalMatch(log()); it.hasNext();)
        last = it.next();
    EXPECT_LT(last.captured(1).toInt(), 6000) << "the engine heard the speech only after the stray guard";
    QStringList saved;
    EXPECT_TRUE(s_editor->holds(test::words(unbroken), &saved)) << saved.join(QLatin1Char(' ')).toStdString();
}

TEST_F(DictationDesktop, ASilentTakePastesNothing)
{
    m_person.pressHoldKey();
    ASSERT_TRUE(listening(0)) << log().toStdString();
    m_person.keepQuiet(2);
    m_person.releaseHoldKey();

    const QStringList ends = endsOf(0);
    ASSERT_EQ(ends.size(), 1) << log().toStdString();
    EXPECT_TRUE(ends.first() == u"empty" || ends.first() == u"stray") << ends.first().toStdString();
    EXPECT_TRUE(s_editor->saved().isEmpty());
}

TEST_F(DictationDesktop, AShortTakeWithOnlyAStrokeKeepsItsMarks)
{
    // The editor's place on the screen, where the stroke goes.
    QString active;
    ASSERT_TRUE(test::run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}, &active));
    const auto frame = test::windowFrame(active);
    ASSERT_TRUE(frame);
    const int x = frame->x() + frame->width() / 3;
    const int y = frame->y() + frame->height() / 2;

    const QStringList before = captures();
    const test::LogSince since;
    m_person.tapHoldKey();
    ASSERT_TRUE(listening(0)) << log().toStdString();
    // One quick stroke with the pen over the editor, without a word, and the take is stopped at once.
    QStringList stroke{
        QStringLiteral("keydown"),   test::leftCtrl,     QStringLiteral("sleep"), QStringLiteral("0.1"),
        QStringLiteral("mousemove"), QString::number(x), QString::number(y),      QStringLiteral("mousedown"),
        QStringLiteral("1")};
    for (int step = 1; step <= 6; ++step)
        stroke << QStringLiteral("mousemove") << QString::number(x + 30 * step) << QString::number(y + 8 * step)
               << QStringLiteral("sleep") << QStringLiteral("0.02");
    stroke << QStringLiteral("mouseup") << QStringLiteral("1") << QStringLiteral("keyup") << test::leftCtrl;
    ASSERT_TRUE(test::xdotool(stroke));
    m_person.tapHoldKey();

    // Nothing to paste but the mark: the chooser offers the capture, and Escape keeps it.
    const int bars = log().count(QStringLiteral("bar refused"));
    ASSERT_TRUE(s_app->waitForLog(QStringLiteral("bar refused"), bars + 1, 60s)) << log().toStdString();
    m_person.key(QStringLiteral("Escape"));
    EXPECT_EQ(endsOf(0), QStringList{QStringLiteral("kept")}) << log().toStdString();
    EXPECT_FALSE(since.text().contains(QStringLiteral("to the Trash"))) << since.text().toStdString();
    QStringList made = captures();
    for (const QString& name : before)
        made.removeAll(name);
    ASSERT_EQ(made.size(), 1) << "the take left no capture in the library\n" << log().toStdString();
    const Path capture = Paths::join(library(), made.first());
    const auto meta = Json::readObject(Paths::join(capture, QStringLiteral("meta.json")));
    ASSERT_TRUE(meta);
    EXPECT_LT(Json::number(*meta, QLatin1StringView("duration")).value_or(99), 1.0) << "the take was not short";
    // Its mark is there, finished, with its crop.
    QJsonArray marks;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            const auto session = Json::readObject(Paths::join(capture, QStringLiteral("session.json")));
            marks = session ? session->value(QLatin1StringView("annotations")).toArray() : QJsonArray();
            return marks.size() == 1;
        },
        30s))
        << log().toStdString();
    if (!marks.isEmpty()) {
        const QString crop = marks.first().toObject().value(QLatin1StringView("crop")).toString();
        EXPECT_TRUE(Files::isFile(Paths::join(capture, crop))) << crop.toStdString();
    }
}

TEST_F(DictationDesktop, ATakeInWhichNobodySpeaksIsLetGoAsStray)
{
    m_person.pressHoldKey();
    ASSERT_TRUE(listening(0)) << log().toStdString();
    EXPECT_EQ(endsOf(0), QStringList{QStringLiteral("stray")}) << log().toStdString();
    m_person.releaseHoldKey();
    EXPECT_TRUE(s_editor->saved().isEmpty());
}

TEST_F(DictationDesktop, WithNoFieldTheTakePausesAndTheChooserAnswers)
{
    // A settings dialog is in front, its focus on a row of tabs: there is nowhere to paste.
    QProcess dialog;
    dialog.start(QStringLiteral("xfce4-terminal"),
                 {QStringLiteral("--disable-server"), QStringLiteral("--preferences")});
    ASSERT_TRUE(test::waitUntil([] { return test::focusedWindowName() == u"Terminal Preferences"; }, 20s))
        << "the dialog never took the focus";
    const auto closeDialog = [&] {
        if (dialog.state() == QProcess::NotRunning)
            return;
        dialog.terminate();
        if (!dialog.waitForFinished(5000))
            dialog.kill();
    };
    const auto closed = qScopeGuard(closeDialog);

    struct Answer {
        const char* name; ///< the offer bar's button, or Escape
        const char* end;
    };
    const Answer answers[] = {{"copy", "copied"}, {"save", "kept"}, {"discard", "discarded"}, {"Escape", "kept"}};
    int take = 0;
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.name);
        const int pauses = static_cast<int>(log().count(QStringLiteral("dictation: pause chooser paste=false")));
        const QStringList before = captures();
        (void)test::run(QStringLiteral("xclip"),
                        {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("/dev/null")});
        m_person.pressHoldKey();
        ASSERT_TRUE(listening(take)) << log().toStdString();
        m_person.say(second);
        const test::LogSince paused;
        m_person.releaseHoldKey();
        ASSERT_TRUE(s_app->waitForLog(QStringLiteral("dictation: pause chooser paste=false"), pauses + 1, 60s))
            << log().toStdString();
        if (take == 0)
            test::screenshot(QStringLiteral("dictation-no-field"));
        if (QLatin1StringView(answer.name) != u"Escape") {
            choose(paused, QString::fromLatin1(answer.name), saveChoices);
            EXPECT_TRUE(s_app->waitForLog(QStringLiteral("chooser: %1 clicked").arg(QLatin1StringView(answer.name))));
        } else {
            m_person.key(QStringLiteral("Escape"));
        }
        EXPECT_EQ(endsOf(take), QStringList{QString::fromLatin1(answer.end)}) << log().toStdString();

        const QStringList after = captures();
        if (QLatin1StringView(answer.name) == u"discard") {
            EXPECT_TRUE(test::waitUntil([&] { return captures() == before; })) << "the discarded capture stayed";
        } else {
            ASSERT_EQ(after.size(), before.size() + 1);
            const Path capture = Paths::join(library(), after.last());
            EXPECT_TRUE(test::waitUntil(
                [&] { return Files::exists(Paths::join(capture, QStringLiteral("transcript.json"))); }, 30s));
        }
        if (QLatin1StringView(answer.name) == u"copy") {
            QString copied;
            EXPECT_TRUE(test::waitUntil([&] {
                (void)test::run(QStringLiteral("xclip"),
                                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")},
                                &copied);
                return test::soundsLike(test::words(copied), test::words(second));
            })) << copied.toStdString();
        }
        ++take;
    }
    EXPECT_EQ(log().count(QStringLiteral("route pause no-input")), take) << log().toStdString();
    closeDialog();
    EXPECT_TRUE(s_editor->focus());
    EXPECT_TRUE(s_editor->saved().isEmpty());
}

TEST_F(DictationDesktop, WithEveryWindowMinimisedTheTakePausesWithItsWords)
{
    // The editor was the last window: once it is minimised nothing is in front, and nothing can take the words.
    ASSERT_TRUE(
        test::run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"), QStringLiteral("windowminimize")}));
    ASSERT_TRUE(
        test::waitUntil([] { return !test::run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}); }, 20s))
        << "a window stayed in front";
    const int pauses = static_cast<int>(log().count(QStringLiteral("dictation: pause chooser paste=false")));
    m_person.pressHoldKey();
    ASSERT_TRUE(listening(0)) << log().toStdString();
    m_person.say(third);
    const test::LogSince paused;
    m_person.releaseHoldKey();

    ASSERT_TRUE(s_app->waitForLog(QStringLiteral("dictation: pause chooser paste=false"), pauses + 1, 60s))
        << log().toStdString();
    EXPECT_TRUE(offerButton(paused, QStringLiteral("resume"), saveChoices).has_value());
    test::screenshot(QStringLiteral("dictation-minimised"));
    EXPECT_TRUE(log().contains(QStringLiteral("route pause no-frontmost"))) << log().toStdString();
    EXPECT_TRUE(TakeLines::endsOf(log(), m_takesBefore).isEmpty()) << "the paused take ended";
    m_person.key(QStringLiteral("Escape"));
    EXPECT_EQ(endsOf(0), QStringList{QStringLiteral("kept")}) << log().toStdString();
    EXPECT_TRUE(s_editor->focus());
    EXPECT_TRUE(s_editor->saved().isEmpty());
}

TEST_F(DictationDesktop, ASpokenCommandOpensItsPageInsteadOfPasting)
{
    const int before = captures().size();
    m_person.pressHoldKey();
    ASSERT_TRUE(listening(0)) << log().toStdString();
    m_person.say(QStringLiteral("Open the settings."));
    m_person.releaseHoldKey();

    EXPECT_EQ(endsOf(0), QStringList{QStringLiteral("discarded")}) << log().toStdString();
    EXPECT_TRUE(s_app->waitForLog(QStringLiteral("route: command openSettings"))) << log().toStdString();
    EXPECT_TRUE(test::waitUntil([] {
        QString found;
        return test::run(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                          QStringLiteral("^Tolva$")},
                         &found) &&
               !found.isEmpty();
    })) << "the main window did not open";
    test::screenshot(QStringLiteral("dictation-command"));
    // The command's own capture goes to the Trash.
    EXPECT_TRUE(test::waitUntil([&] { return captures().size() == before; })) << captures().join(' ').toStdString();
    EXPECT_TRUE(s_editor->focus());
    EXPECT_TRUE(s_editor->saved().isEmpty());
}

} // namespace
