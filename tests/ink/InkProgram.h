#pragma once

// The running program for the pen's desktop tests: one launch for a whole suite, takes held, said and drawn on as
// a person makes them, and the capture each one leaves.
#include "base/Files.h"
#include "base/Paths.h"
#include "records/SessionManifest.h"
#include "support/DesktopApp.h"
#include "support/LogText.h"
#include "support/Person.h"
#include "support/Speaking.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>

#include <csignal>
#include <functional>

#include <gtest/gtest.h>

namespace tolva::test {

using namespace std::chrono_literals;

inline Path library() { return Paths::join(QDir::homePath(), QStringLiteral("Documents/Tolva")); }

inline QSet<QString> captures()
{
    const QStringList names = QDir(library()).entryList({QStringLiteral("*.tolva")}, QDir::Dirs);
    return QSet<QString>(names.begin(), names.end());
}

/// The one program for all the takes of this suite: its launch, with the speech model, is the slow part.
class InkInTheProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_files = new test::TempDir;
        s_app = new test::DesktopApp;
        s_app->start();
    }
    static void TearDownTestSuite()
    {
        EXPECT_EQ(s_app->stop(SIGTERM), 0);
        delete s_app;
        delete s_files;
    }

    void SetUp() override
    {
        ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
        ASSERT_TRUE(s_app->waitForLog(QStringLiteral("hold-key: Right Ctrl, hold to capture Right Ctrl"), 1, 60s))
            << s_app->log().toStdString();
    }

    /// A spoken sentence as a person would say it.
    static Path speech(const QString& name, const QString& sentence)
    {
        const Path wav = s_files->file(name + QStringLiteral(".wav"));
        EXPECT_TRUE(test::writeSpokenClip(wav, sentence, 140));
        return wav;
    }

    /// Holds the hold key, says `wav`, runs `draw` while talking, lets go, and gives the new capture folder once
    /// its take has ended.
    static std::optional<Path> takeWithInk(const Path& wav, const std::function<void()>& draw)
    {
        const QSet<QString> before = captures();
        const int ended = test::TakeLines::ended(s_app->log());
        const int sampled = s_app->log().count(QStringLiteral("dictation: first sample"));
        EXPECT_TRUE(test::xdotool(
            {QStringLiteral("keydown"), QStringLiteral("--delay"), QStringLiteral("0"), test::rightCtrl}));
        QElapsedTimer held;
        held.start();
        if (!s_app->waitForLog(QStringLiteral("dictation: first sample"), sampled + 1, 30s)) {
            ADD_FAILURE() << "the take never started\n" << s_app->log().toStdString();
            (void)test::xdotool({QStringLiteral("keyup"), test::rightCtrl});
            return std::nullopt;
        }
        QProcess talk;
        talk.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("speaker"), wav});
        EXPECT_TRUE(talk.waitForStarted());
        // The pen key is a second modifier: within the hold's first half second it would cancel the take.
        EXPECT_TRUE(test::waitUntil([&] { return held.elapsed() > 700; }));
        draw();
        // The sentence may have ended while the ring was drawn.
        EXPECT_TRUE(test::waitUntil([&] { return talk.state() == QProcess::NotRunning; }, 30s));
        EXPECT_TRUE(test::xdotool({QStringLiteral("keyup"), test::rightCtrl}));
        if (!test::waitUntil([&] { return test::TakeLines::ended(s_app->log()) > ended; }, 90s)) {
            ADD_FAILURE() << "the take never ended\n" << s_app->log().toStdString();
            return std::nullopt;
        }
        const QSet<QString> made = captures() - before;
        if (made.size() != 1) {
            ADD_FAILURE() << "expected one new capture, found " << made.size();
            return std::nullopt;
        }
        return Paths::join(library(), *made.begin());
    }

    /// The capture's session once its marks have their words and the text under them.
    static std::optional<SessionManifest> finishedSession(const Path& capture)
    {
        std::optional<SessionManifest> session;
        const bool finished = test::waitUntil(
            [&] {
                session = SessionManifest::read(capture);
                return session && !session->annotations.empty() &&
                       !session->annotations.front().text.value_or(QString()).isEmpty() &&
                       Files::exists(Paths::join(capture, QStringLiteral("index.html")));
            },
            60s);
        if (!finished)
            ADD_FAILURE() << "the marks were never finished\n" << s_app->log().toStdString();
        return finished ? session : std::nullopt;
    }

    inline static test::TempDir* s_files = nullptr;
    inline static test::DesktopApp* s_app = nullptr;
};

} // namespace tolva::test
