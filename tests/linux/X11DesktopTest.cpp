// Tolva's own connections to the test desktop's X server: their errors, and the displays' sleep, which the server
// follows with its screen saver when `xset` says so.
#include "linux/x11/X11DisplaySleep.h"
#include "linux/x11/XErrors.h"

#include "support/DesktopApp.h"
#include "support/Person.h"
#include "support/Waiting.h"

#include <X11/Xlib.h>

#include <vector>

#include <gtest/gtest.h>

namespace tolva {
namespace {

bool saver(const QString& action) { return test::run(QStringLiteral("xset"), {QStringLiteral("s"), action}); }

} // namespace

TEST(XErrors, AnErrorFailsOnlyItsRequestAndIsKeptForItsOwnConnection)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    Display* erring = XErrors::survive(XOpenDisplay(nullptr));
    Display* other = XErrors::survive(XOpenDisplay(nullptr));
    ASSERT_TRUE(erring && other);
    const Window gone = XCreateSimpleWindow(erring, DefaultRootWindow(erring), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(erring, gone);
    EXPECT_EQ(XErrors::takeError(erring), Success);

    // Xlib's own handler would end the process here.
    XMapWindow(erring, gone);
    XMapWindow(erring, gone);
    EXPECT_EQ(XErrors::takeError(erring), BadWindow);
    EXPECT_EQ(XErrors::takeError(erring), Success) << "an error is taken once";
    EXPECT_EQ(XErrors::takeError(other), Success) << "an error belongs to its own connection";
    for (Display* display : {erring, other}) {
        XErrors::forget(display);
        XCloseDisplay(display);
    }
}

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
