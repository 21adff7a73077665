// A take cut short in the running program: the program is told to quit, or killed, while the person is still
// talking. The words are not lost: the next launch finds the capture and transcribes it.
#include "base/Json.h"
#include "base/Paths.h"
#include "support/DesktopApp.h"
#include "support/Dictating.h"
#include "support/Person.h"
#include "support/Waiting.h"

#include <QDir>
#include <QRegularExpression>

#include <csignal>

#include <gtest/gtest.h>

using namespace tolva;
using namespace std::chrono_literals;
using test::Person;
using test::TakeLines;

namespace {

const QString sentence = QStringLiteral("The quick brown fox jumps over the lazy dog.");

/// The words of a capture's transcript, once it has one.
QStringList transcribed(const QString& folder)
{
    const Path dir = Paths::join(QDir::homePath(), QStringLiteral("Documents/Tolva/") + folder);
    const auto transcript = Json::readObject(Paths::join(dir, QStringLiteral("transcript.json")));
    if (!transcript)
        return {};
    return test::words(Json::string(*transcript, QLatin1StringView("text")).value_or(QString()));
}

} // namespace

TEST(DictationRecovery, ATakeCutShortByQuitOrKillIsRecoveredAtTheNextLaunch)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    struct Case {
        const char* name;
        int signal;
    };
    Person person;
    test::DesktopApp app;
    int launches = 0;
    for (const Case& c : {Case{"quit", SIGTERM}, Case{"kill", SIGKILL}}) {
        SCOPED_TRACE(c.name);
        app.start();
        ++launches;
        ASSERT_TRUE(app.waitForLog(QStringLiteral("hold-key: Right Ctrl, hold to capture"), launches, 30s))
            << app.log().toStdString();
        const int takes = TakeLines::started(app.log());

        person.pressHoldKey();
        ASSERT_TRUE(app.waitForLog(QStringLiteral("dictation: first sample"), takes + 1, 30s))
            << app.log().toStdString();
        person.say(sentence);
        const auto folder =
            QRegularExpression(QStringLiteral("dictation: capture \\S+ folder (\\S+)")).globalMatch(app.log());
        QString name;
        for (auto match = folder; match.hasNext();)
            name = match.next().captured(1);
        ASSERT_FALSE(name.isEmpty()) << app.log().toStdString();

        // Cut short with the key still held.
        const int code = app.stop(c.signal, 20s);
        person.releaseHoldKey();
        ASSERT_FALSE(app.isRunning());
        const QStringList ends = TakeLines::endsOf(app.log(), takes);
        if (c.signal == SIGTERM) {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(ends, QStringList{QStringLiteral("aborted")}) << app.log().toStdString();
        } else {
            EXPECT_TRUE(ends.isEmpty()) << "a killed program wrote an end line";
        }
        EXPECT_TRUE(transcribed(name).isEmpty()) << "the take was finished before it was cut short";

        // The next launch finds the capture cut short and transcribes it.
        app.start();
        ++launches;
        EXPECT_TRUE(app.waitForLog(QStringLiteral("recovery: ") + name + QStringLiteral(" was cut short"), 1, 30s))
            << app.log().toStdString();
        QStringList words;
        EXPECT_TRUE(test::waitUntil(
            [&] {
                words = transcribed(name);
                return test::soundsLike(words, test::words(sentence));
            },
            60s))
            << words.join(QLatin1Char(' ')).toStdString() << "\n"
            << app.log().toStdString();
        for (const auto& take : TakeLines::read(app.log()))
            EXPECT_LE(take.ends.size(), 1) << take.id.toStdString();
        EXPECT_EQ(app.stop(SIGTERM), 0);
    }
}
