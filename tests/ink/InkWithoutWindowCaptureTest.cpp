// The pen in the running program on a desktop whose X server cannot capture windows (no Composite extension):
// the person is told once that the ink is not kept, and the takes still put their words into the editor.
#include "support/DesktopApp.h"
#include "support/Dictating.h"
#include "support/LogText.h"
#include "support/Person.h"
#include "support/Speaking.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QElapsedTimer>
#include <QProcess>

#include <csignal>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>
// Xlib names its macros as others name their types.
#undef None
#undef Bool

using namespace tolva;
using namespace std::chrono_literals;
using test::TakeLines;

namespace {

const QString notice = QStringLiteral("notice (error): Window capture is off. Ink is not saved.");
const QString inkLine = QStringLiteral("ink: window capture is off: strokes are not saved with the screen");

bool compositeOnServer()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return true;
    int event = 0, error = 0;
    const bool present = XCompositeQueryExtension(display, &event, &error);
    XCloseDisplay(display);
    return present;
}

class InkWithoutWindowCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop --no-composite";
        ASSERT_FALSE(compositeOnServer()) << "run this test through scripts/desktop --no-composite";
        m_app.start();
        ASSERT_TRUE(m_app.waitForLog(QStringLiteral("hold-key: Right Ctrl, hold to capture Right Ctrl"), 1, 60s))
            << m_app.log().toStdString();
        m_editor = std::make_unique<test::Editor>(m_files.file(QStringLiteral("note.txt")));
        ASSERT_TRUE(m_editor->focused()) << "the editor never came up";
        // The editor where the rings go.
        ASSERT_TRUE(test::placeWindow(test::focusedWindow(), QRect(40, 60, 640, 420)));
    }
    void TearDown() override
    {
        m_editor.reset();
        EXPECT_EQ(m_app.stop(SIGTERM), 0);
    }

    /// Holds the hold key, says `sentence`, draws `rings` rings with the pen over the editor while talking (`after`
    /// runs after each), lets go, and waits for the take to end; true when it was pasted.
    bool takeWithRings(const QString& sentence, int rings, const std::function<void(int)>& after)
    {
        const Path wav = m_files.file(QStringLiteral("take%1.wav").arg(++m_takes));
        EXPECT_TRUE(test::writeSpokenClip(wav, sentence));
        const int started = TakeLines::started(m_app.log());
        const int sampled = m_app.log().count(QStringLiteral("dictation: first sample"));
        EXPECT_TRUE(test::xdotool(
            {QStringLiteral("keydown"), QStringLiteral("--delay"), QStringLiteral("0"), test::rightCtrl}));
        QElapsedTimer held;
        held.start();
        if (!m_app.waitForLog(QStringLiteral("dictation: first sample"), sampled + 1, 30s)) {
            ADD_FAILURE() << "the take never started\n" << m_app.log().toStdString();
            (void)test::xdotool({QStringLiteral("keyup"), test::rightCtrl});
            return false;
        }
        QProcess talk;
        EXPECT_TRUE(test::startTalking(talk, wav));
        // The pen key is a second modifier: within the hold's first half second it would cancel the take.
        EXPECT_TRUE(test::waitUntil([&] { return held.elapsed() > 700; }));
        for (int ring = 0; ring < rings; ++ring) {
            EXPECT_TRUE(test::drawRing(QPoint(360, 240 + 80 * ring), 160, 30));
            after(ring);
        }
        EXPECT_TRUE(test::waitUntil([&] { return talk.state() == QProcess::NotRunning; }, 30s));
        EXPECT_TRUE(test::xdotool({QStringLiteral("keyup"), test::rightCtrl}));
        QStringList ends;
        (void)test::waitUntil(
            [&] {
                ends = TakeLines::endsOf(m_app.log(), started);
                return !ends.isEmpty();
            },
            90s);
        EXPECT_EQ(ends, QStringList{QStringLiteral("pasted")}) << m_app.log().toStdString();
        return ends == QStringList{QStringLiteral("pasted")};
    }

    test::TempDir m_files;
    test::DesktopApp m_app;
    std::unique_ptr<test::Editor> m_editor;
    int m_takes = 0;
};

} // namespace

TEST_F(InkWithoutWindowCapture, ThePersonIsToldOnceThatInkIsNotSavedAndTheWordsStillLand)
{
    const QString first = QStringLiteral("The quick brown fox jumps over the lazy dog.");
    const QString second = QStringLiteral("Please call me back tomorrow morning.");
    ASSERT_EQ(m_app.log().count(notice), 0) << "no mark, no notice";

    // The first mark of the run brings the notice on the lumo; the second mark of the take brings none.
    EXPECT_TRUE(takeWithRings(first, 2, [&](int ring) {
        if (ring == 0) {
            EXPECT_TRUE(m_app.waitForLog(notice, 1, 20s)) << m_app.log().toStdString();
            test::screenshot(QStringLiteral("ink-without-window-capture-notice"));
        }
    }));
    QStringList saved;
    EXPECT_TRUE(m_editor->holds(test::words(first), &saved)) << saved.join(QLatin1Char(' ')).toStdString();

    // Nor does a mark in a later take.
    EXPECT_TRUE(takeWithRings(second, 1, [](int) {}));
    EXPECT_TRUE(m_editor->holds(test::words(first) + test::words(second), &saved))
        << saved.join(QLatin1Char(' ')).toStdString();
    test::screenshot(QStringLiteral("ink-without-window-capture-after"));

    EXPECT_EQ(m_app.log().count(notice), 1) << m_app.log().toStdString();
    EXPECT_EQ(m_app.log().count(inkLine), 1) << m_app.log().toStdString();
    EXPECT_TRUE(TakeLines::eachEndedOnce(m_app.log())) << m_app.log().toStdString();
}
