/*
 * Checks when the app offers to quit a running Parlo and what follows from the answer. A fake
 * process list and a callback that counts alerts replace the system and the dialog, so a test sets
 * who runs and what the person answers, then calls the watch. The watch remembers the pids it has
 * asked about.
 */
#include "app/ParloWatch.h"

#include "base/Log.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tolva;

namespace {

/// Programs that come and go as a test says.
class FakePrograms final : public Programs {
public:
    std::vector<Running> running;
    std::vector<qint64> askedToQuit;
    bool obeys = true;

    [[nodiscard]] std::vector<Running> named(const QString& name) const override
    {
        std::vector<Running> found;
        std::copy_if(running.begin(), running.end(), std::back_inserter(found),
                     [&](const Running& r) { return r.name == name; });
        return found;
    }
    // True means only that the request was delivered. With obeys off the program stays in the
    // list, so isRunning() goes on finding it.
    [[nodiscard]] bool askToQuit(qint64 pid) override
    {
        askedToQuit.push_back(pid);
        if (obeys)
            std::erase_if(running, [&](const Running& r) { return r.pid == pid; });
        return true;
    }
    [[nodiscard]] bool isRunning(qint64 pid) const override
    {
        return std::any_of(running.begin(), running.end(), [&](const Running& r) { return r.pid == pid; });
    }
};

class ParloWatchTest : public ::testing::Test {
protected:
    void SetUp() override { Log::setPath(m_dir.file(QStringLiteral("Tolva.log"))); }
    QString log()
    {
        Log::flush();
        QFile file(m_dir.file(QStringLiteral("Tolva.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    test::TempDir m_dir;
    FakePrograms m_programs;
    int m_alerts = 0;
    ParloWatch::Answer m_answer = ParloWatch::Answer::notNow;
    // Built last, since it holds m_programs and its callback uses m_alerts and m_answer. The
    // answer is read when the question is asked, so a test can change it between offers.
    ParloWatch m_watch{m_programs, [this] {
                           ++m_alerts;
                           return m_answer;
                       }};
};

} // namespace

TEST_F(ParloWatchTest, EachInstanceIsOfferedOnceAndANewOneAgain)
{
    m_programs.running = {
        {10, ParloWatch::programName}, {11, ParloWatch::programName}, {12, QStringLiteral("mousepad")}};
    m_watch.offerToQuit();
    m_watch.offerToQuit();
    EXPECT_EQ(m_alerts, 1) << "two instances, one alert; Not Now is remembered";
    EXPECT_TRUE(m_programs.askedToQuit.empty());
    EXPECT_TRUE(log().contains(QStringLiteral("from-parlo: Parlo is running, asked to quit it: Not Now")));
    // Pid 20 has not been asked about, so the question comes again, and only that pid receives the
    // request.
    m_programs.running = {{12, QStringLiteral("mousepad")}, {20, ParloWatch::programName}};
    m_answer = ParloWatch::Answer::quitParlo;
    m_watch.offerToQuit();
    EXPECT_EQ(m_alerts, 2);
    EXPECT_EQ(m_programs.askedToQuit, (std::vector<qint64>{20}));
}

TEST_F(ParloWatchTest, NoParloNoQuestion)
{
    m_programs.running = {{12, QStringLiteral("mousepad")}};
    m_watch.offerToQuit();
    EXPECT_EQ(m_alerts, 0);
}

TEST_F(ParloWatchTest, TheQuestionWaitsUntilNoDictationRuns)
{
    bool busy = true;
    m_programs.running = {{30, ParloWatch::programName}};
    m_watch.watchLaunches([&] { return busy; });
    // Two offers made while busy must end in a single alert once the dictation is over.
    m_watch.offerWhenFree();
    m_watch.offerWhenFree();
    EXPECT_EQ(m_alerts, 0);
    busy = false;
    ASSERT_TRUE(test::waitUntil([&] { return m_alerts == 1; }, std::chrono::seconds(5)));
}

TEST_F(ParloWatchTest, AParloThatRefusesToQuitIsLoggedAndLeftRunning)
{
    m_programs.obeys = false;
    m_programs.running = {{40, ParloWatch::programName}};
    m_answer = ParloWatch::Answer::quitParlo;
    m_watch.offerToQuit();
    // The log line comes 5 s after the request, so waiting up to 8 s leaves some room on a slow
    // machine.
    ASSERT_TRUE(
        test::waitUntil([&] { return log().contains(QStringLiteral("still running")); }, std::chrono::seconds(8)));
    EXPECT_TRUE(
        log().contains(QStringLiteral("from-parlo: Parlo (pid 40) still running 5 s after the request to quit")));
    EXPECT_EQ(m_programs.running.size(), 1u);
}

TEST(ParloWatchOffer, OnlyWhenSomeInstanceIsNew)
{
    const std::vector<Programs::Running> running{{1, ParloWatch::programName}, {2, ParloWatch::programName}};
    EXPECT_EQ(ParloWatch::toOffer(running, {1, 2}).size(), 0u);
    // One new pid is enough to return both instances, not just the new one, so that a single
    // answer covers everything running.
    EXPECT_EQ(ParloWatch::toOffer(running, {1}).size(), 2u);
    EXPECT_EQ(ParloWatch::toOffer({}, {}).size(), 0u);
}
