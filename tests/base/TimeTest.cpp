/*
 * Checks the conversion between moments and text, both as ISO 8601 in UTC and by local patterns.
 * Parsing is strict and gives an empty result for input that does not fit completely, and local
 * conversion must also hold when many threads use it together.
 */
#include "base/Time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace tolva;

TEST(Time, Iso8601IsUtcWithWholeSeconds)
{
    // The 750 ms are cut off and not rounded, so the second stays 02.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(1741338902750, Qt::UTC);
    EXPECT_EQ(Time::iso8601(t), QString("2025-03-07T09:15:02Z"));
}

TEST(Time, Iso8601ReadsFractionsAndOffsets)
{
    EXPECT_EQ(Time::parseIso8601(u"2025-03-07T09:15:02Z")->toSecsSinceEpoch(), 1741338902);
    EXPECT_EQ(Time::parseIso8601(u"2025-03-07T09:15:02.5Z")->toMSecsSinceEpoch(), 1741338902500);
    EXPECT_EQ(Time::parseIso8601(u"2025-03-07T10:15:02+01:00")->toSecsSinceEpoch(), 1741338902);
    // In turn: nothing, no time, no zone, a day that February lacks, hour 25, trailing text, and a
    // full-width digit that Unicode counts as a digit but the format does not.
    for (const char16_t* bad : {u"", u"2025-03-07", u"2025-03-07T09:15:02", u"2025-02-30T09:15:02Z",
                                u"2025-03-07T25:15:02Z", u"2025-03-07T09:15:02Zjunk", u"２025-03-07T09:15:02Z"})
        EXPECT_FALSE(Time::parseIso8601(bad)) << QString::fromUtf16(bad).toStdString();
}

TEST(Time, LocalPatternsAreStrict)
{
    const auto t = Time::parseLocal(u"2025-03-07_091502", u"yyyy-MM-dd_HHmmss");
    ASSERT_TRUE(t);
    EXPECT_EQ(Time::formatLocal(*t, u"yyyy-MM-dd_HHmmss"), QString("2025-03-07_091502"));
    // Month 13, then one digit too few, then one too many.
    EXPECT_FALSE(Time::parseLocal(u"2025-13-07_091502", u"yyyy-MM-dd_HHmmss"));
    EXPECT_FALSE(Time::parseLocal(u"2025-03-07_09150", u"yyyy-MM-dd_HHmmss"));
    EXPECT_FALSE(Time::parseLocal(u"2025-03-07_0915020", u"yyyy-MM-dd_HHmmss"));
}

// The log, the library's listing and the capture folders all turn local times into text on threads of their own.
TEST(Time, LocalTimesAreTheSameOnEveryThreadAtOnce)
{
    // The moment has whole seconds because the pattern carries no fraction; with one, the parsed
    // time could not equal it.
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(1741338902, Qt::UTC);
    const QString expected = Time::formatLocal(moment, u"yyyy-MM-dd_HHmmss");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                const auto parsed = Time::parseLocal(expected, u"yyyy-MM-dd_HHmmss");
                // Threads only count mismatches, and the count is checked after the join: 6
                // threads with 300 rounds make 1800 round trips.
                if (!parsed || *parsed != moment || Time::formatLocal(*parsed, u"yyyy-MM-dd_HHmmss") != expected)
                    ++wrong;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
