/*
 * Checks the log file: its line format, the order of lines, rotation by size and the timing of
 * slow work. The fixture points the process-wide log at a temporary folder for each test. A test
 * writes, flushes and only then reads the file, because the flush is what guarantees that the
 * lines are there.
 */
#include "base/Log.h"

#include "base/Files.h"
#include "support/TempDir.h"

#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

using namespace tolva;

namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override { Log::setPath(dir.file("logs/Tolva.log")); }
    // Flushing comes before the path changes, so that lines still pending go to the file of this
    // test. The temporary folder is still there at this point, since members are destroyed after
    // TearDown.
    void TearDown() override
    {
        Log::flush();
        Log::setPath(Paths::logFile());
    }
    QByteArray contents() const { return dir.read("logs/Tolva.log"); }

    test::TempDir dir;
};

} // namespace

TEST_F(LogTest, FirstLineCreatesTheFileAndItsFolder)
{
    Log::write("dictation: hello");
    Log::flush();
    const QString text = QString::fromUtf8(contents());
    // The pattern is anchored at both ends, so it also proves that the new file holds this one
    // line and nothing before it.
    EXPECT_TRUE(
        QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d dictation: hello\\n$").match(text).hasMatch())
        << text.toStdString();
}

TEST_F(LogTest, LinesAreAppendedInCallOrder)
{
    for (int i = 0; i < 50; ++i)
        Log::write(QStringLiteral("line %1").arg(i));
    Log::flush();
    const QStringList lines = QString::fromUtf8(contents()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 50);
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(lines[i].endsWith(QStringLiteral(" line %1").arg(i)));
}

TEST_F(LogTest, ExistingLinesSurviveAndNewOnesAreAppended)
{
    dir.write("logs/Tolva.log", "earlier line\n");
    Log::write("later line");
    Log::flush();
    EXPECT_TRUE(contents().startsWith("earlier line\n"));
    EXPECT_TRUE(contents().endsWith(" later line\n"));
}

TEST_F(LogTest, RotatesOnlyAboveTheLimitAndReplacesTheOldGeneration)
{
    // A file of exactly 1,000,000 bytes is at the limit and not above it, so the next line is
    // still appended. That line takes it over, and the write after it rotates.
    dir.write("logs/Tolva.log", QByteArray(1'000'000, 'x'));
    Log::write("not rotated");
    Log::flush();
    EXPECT_GT(contents().size(), 1'000'000);
    EXPECT_FALSE(Files::exists(dir.file("logs/Tolva.old.log")));

    // An old generation is put in place first, to show that rotation replaces it instead of
    // failing or appending to it.
    dir.write("logs/Tolva.old.log", "stale");
    Log::write("rotated");
    Log::flush();
    EXPECT_TRUE(contents().endsWith(" rotated\n"));
    // The fresh file holds one line: 19 characters of time, a blank, 7 of text and a line feed
    // make 28 bytes.
    EXPECT_LT(contents().size(), 100);
    EXPECT_TRUE(dir.read("logs/Tolva.old.log").endsWith(" not rotated\n"));
}

TEST_F(LogTest, TimedWritesOnlyForSlowBodies)
{
    const int fast = Log::timed("quick", [] { return 7; });
    EXPECT_EQ(fast, 7);
    // The body returns nothing, unlike the one above, so both kinds of callable go through. The
    // sleep has to stay above the threshold for a slow body, or no line is written.
    Log::timed("ink stop", [] { QThread::msleep(120); });
    Log::flush();
    const QString text = QString::fromUtf8(contents());
    EXPECT_FALSE(text.contains("quick"));
    EXPECT_TRUE(QRegularExpression(" sphere: main thread busy \\d+ms \\(ink stop\\)\\n$").match(text).hasMatch())
        << text.toStdString();
}

TEST_F(LogTest, TimedPassesExceptionsThroughAfterTiming)
{
    // The return type is spelled out because a body that only throws would be deduced as void, and
    // the form that returns a value is the one wanted here.
    EXPECT_THROW(Log::timed("throws",
                            []() -> int {
                                QThread::msleep(120);
                                throw std::runtime_error("x");
                            }),
                 std::runtime_error);
    Log::flush();
    const QString text = QString::fromUtf8(contents());
    EXPECT_TRUE(QRegularExpression(" sphere: main thread busy \\d+ms \\(throws\\)\\n$").match(text).hasMatch())
        << text.toStdString();
}
