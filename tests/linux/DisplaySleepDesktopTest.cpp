// The displays' sleep on the test desktop, whose X server runs its screen saver when `xset` says so.
#include "linux/x11/X11DisplaySleep.h"

#include "support/DesktopApp.h"
#include "support/Person.h"
#include "support/Waiting.h"

#include <vector>

#include <gtest/gtest.h>

namespace tolva {
namespace {

bool saver(const QString& action) { return test::run(QStringLiteral("xset"), {QStringLiteral("s"), action}); }

} // namespace

TEST(DisplaySleep, DisplaysAlreadyAsleepAreKnownAtOnceAndTheirWakingFollowed)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    ASSERT_TRUE(saver(QStringLiteral("activate")));
    std::vector<bool> heard;
    {
        X11DisplaySleep displays;
        displays.setHandler([&](bool asleep) { heard.push_back(asleep); });
        EXPECT_EQ(heard, std::vector<bool>{true}) << "displays asleep before the start were taken for awake";
        ASSERT_TRUE(saver(QStringLiteral("reset")));
        EXPECT_TRUE(test::waitUntil([&] { return heard.size() >= 2; }));
        EXPECT_EQ(heard, (std::vector<bool>{true, false}));
    }
    ASSERT_TRUE(saver(QStringLiteral("reset")));

    // Awake displays are told of nothing until they fall asleep.
    heard.clear();
    X11DisplaySleep displays;
    displays.setHandler([&](bool asleep) { heard.push_back(asleep); });
    EXPECT_TRUE(heard.empty());
    ASSERT_TRUE(saver(QStringLiteral("activate")));
    EXPECT_TRUE(test::waitUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, std::vector<bool>{true});
    ASSERT_TRUE(saver(QStringLiteral("reset")));
}

} // namespace tolva
