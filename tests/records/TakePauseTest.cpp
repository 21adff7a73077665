/*
 * Covers the arithmetic and decisions for a take recorded in several parts because it was paused.
 * Part numbers are read from file names, a folder listing becomes a plan to join, tidy up or do
 * nothing, and the lengths of the parts give their starts and the pauses stored in the metadata.
 * The functions are called with plain values and need no files.
 */
#include "records/TakePause.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace tolva;
using TakePause::Plan;

TEST(TakePause, PartNumbers)
{
    struct Case {
        const char* name;
        std::optional<qint64> number;
    };
    // Leading zeros are fine, but zero, a sign, a missing number, another case and any extra
    // suffix are not. The twenty-digit number does not fit a qint64 and gives no number instead of
    // a wrapped one.
    for (const Case& c : {Case{"audio-1.m4a", 1}, Case{"audio-007.m4a", 7}, Case{"audio-00012.m4a", 12},
                          Case{"audio.m4a", std::nullopt}, Case{"audio-0.m4a", std::nullopt},
                          Case{"audio-.m4a", std::nullopt}, Case{"audio-+3.m4a", std::nullopt},
                          Case{"audio-3.M4A", std::nullopt}, Case{"audio-2-unfinished.m4a", std::nullopt},
                          Case{"audio-2-unfinished-3.m4a", std::nullopt}, Case{"audio-joined.m4a", std::nullopt},
                          Case{"audio-99999999999999999999.m4a", std::nullopt}, Case{"audio-m4a", std::nullopt}})
        EXPECT_EQ(TakePause::partNumber(QString::fromLatin1(c.name)), c.number) << c.name;
}

TEST(TakePause, PlanSortsPartsNumericallyAndStably)
{
    const QStringList listing{"audio-2.m4a", "audio-10.m4a", "audio-1.m4a", "audio-2-unfinished.m4a",
                              "audio-joined.m4a"};
    // Sorting as text would put audio-10 before audio-2. The unfinished and joined files have no
    // part number and drop out.
    EXPECT_EQ(TakePause::plan(listing, "audio.m4a"), Plan::join({"audio-1.m4a", "audio-2.m4a", "audio-10.m4a"}));
    // Once audio.m4a itself is in the listing, the same parts are tidied instead of joined.
    EXPECT_EQ(TakePause::plan(listing + QStringList{"audio.m4a"}, "audio.m4a"),
              Plan::tidy({"audio-1.m4a", "audio-2.m4a", "audio-10.m4a"}));
    // Both names mean part 1, so their listing order decides. The reversed listing below shows
    // that the names are not compared as text to break the tie.
    EXPECT_EQ(TakePause::plan({"audio-01.m4a", "audio-1.m4a"}, "audio.m4a"),
              Plan::join({"audio-01.m4a", "audio-1.m4a"}));
    EXPECT_EQ(TakePause::plan({"audio-1.m4a", "audio-01.m4a"}, "audio.m4a"),
              Plan::join({"audio-1.m4a", "audio-01.m4a"}));
    EXPECT_EQ(TakePause::plan({}, "audio.m4a"), Plan::none());
    EXPECT_EQ(TakePause::plan({"audio.m4a"}, "audio.m4a"), Plan::none());
}

TEST(TakePause, StartsPausesAndShift)
{
    // Each start is the sum of the lengths before it, with a negative length counted as zero: 0,
    // then 3.5, then 3.5 + 0. The last length affects no start.
    EXPECT_EQ(TakePause::starts({3.5, -1, 2}), (std::vector<double>{0, 3.5, 3.5}));
    EXPECT_TRUE(TakePause::starts({}).empty());
    EXPECT_EQ(TakePause::joinedMeta({0}, 4.2), (QJsonObject{{"duration", 4.2}}));
    // The pauses are the starts without the leading zero, rounded to two decimals. A single part
    // therefore has no "pauses" key at all.
    EXPECT_EQ(TakePause::joinedMeta({0, 3.456, 7.891}, 9),
              (QJsonObject{{"duration", 9}, {"pauses", QJsonArray{3.46, 7.89}}}));
    EXPECT_EQ(TakePause::shift(10, 2, 9), 0);
    EXPECT_EQ(TakePause::shift(20, 2, 9), 9);
}

TEST(TakePause, PausedMetaCarriesTheZeroOnlyWhenKnown)
{
    // An unset, zero or negative value counts as unknown, and the key is then left out rather than
    // written as 0.
    for (std::optional<double> zero :
         {std::optional<double>{}, std::optional<double>{0.0}, std::optional<double>{-3.0}})
        EXPECT_FALSE(TakePause::pausedMeta(zero, 1, "e").contains("audioZeroHost"));
    EXPECT_EQ(
        TakePause::pausedMeta(12.5, 3, "2025-03-07T09:15:02Z"),
        (QJsonObject{{"paused", true}, {"duration", 3}, {"endedAt", "2025-03-07T09:15:02Z"}, {"audioZeroHost", 12.5}}));
}

TEST(TakePause, EffectsOfChoices)
{
    using TakePause::Choice;
    using TakePause::Effect;
    EXPECT_EQ(TakePause::effect(Choice::copy), Effect::endThenDeliver);
    EXPECT_EQ(TakePause::effect(Choice::send), Effect::endThenDeliver);
    EXPECT_EQ(TakePause::effect(Choice::paste), Effect::endThenDeliver);
    EXPECT_EQ(TakePause::effect(Choice::save), Effect::holdNow);
    EXPECT_EQ(TakePause::effect(Choice::discard), Effect::discardNow);
    EXPECT_EQ(TakePause::effect(Choice::resume), Effect::resume);
}
