/*
 * Checks which windows are found beneath the points of a stroke, on a made-up desk of four
 * windows, so no real screen is needed. `name` picks one window for the whole stroke, `windows`
 * lists the ones hit, and `sample` thins out a long stroke. The number passed last to the first
 * two is the own pid, which decides whether an overlay window counts.
 */
#include "ink/WindowUnder.h"

#include <gtest/gtest.h>

using namespace tolva;

namespace {

// The default pid 7 differs from the own pids 99 and 42 passed below, so a window is someone
// else's unless a test gives it another pid.
ScreenWindow window(uint32_t id, Rect frame, int layer = WindowLevel::normal, const char* app = "App", int32_t pid = 7)
{
    ScreenWindow w;
    w.id = w.client = id;
    w.pid = pid;
    w.layer = layer;
    w.frame = frame;
    w.app = QString::fromLatin1(app);
    w.title = QStringLiteral("title %1").arg(id);
    return w;
}

// Front to back: a dock at the bottom, two app windows side by side, the desktop behind all.
const std::vector<ScreenWindow> desk{
    window(1, {0, 900, 1000, 100}, WindowLevel::dock, "Dock"),
    window(2, {0, 0, 400, 800}, WindowLevel::normal, "Editor"),
    window(3, {600, 0, 400, 800}, WindowLevel::normal, "Terminal"),
    window(4, {0, 0, 1000, 1000}, WindowLevel::desktop, "Desktop"),
};

} // namespace

TEST(WindowUnder, NamesTheWindowAtTheCentreThenTheMostHit)
{
    // In the second row x runs from 350 to 800 with its middle at 575, in the gap between the
    // editor's edge at 400 and the terminal's at 600. The count then decides, three points to one.
    // In the third row the middle, 500, is in the gap too and each window has one hit.
    struct Case {
        const char* name;
        std::vector<Point> points;
        const char* app;
    } cases[] = {
        {"centre over the editor", {{100, 100}, {300, 100}, {700, 100}}, "Editor"},
        {"centre between, most points on the terminal", {{350, 100}, {650, 100}, {700, 100}, {800, 100}}, "Terminal"},
        {"equal hits: the first hit wins", {{300, 100}, {700, 100}}, "Editor"},
        {"the dock is looked through", {{100, 950}, {120, 950}}, "Dock"},
        {"over the dock with the editor behind", {{100, 790}, {100, 950}, {100, 960}}, "Editor"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowUnder::name(c.points, desk, {}, 99).app, QString::fromLatin1(c.app)) << c.name;
    EXPECT_EQ(WindowUnder::name({}, desk, {}, 99), WindowUnder::Names{});
}

TEST(WindowUnder, ListsTheWindowsUnderAStrokeOrTheDesktop)
{
    // Window 2 is hit by the first and the last point but listed once.
    EXPECT_EQ(WindowUnder::windows({{100, 100}, {700, 100}, {150, 100}}, desk, {}, 99),
              (WindowUnder::Under{{2, 3}, false}));
    // Both points lie between x 400 and 600, where only the desktop, id 4, is left to hit.
    EXPECT_EQ(WindowUnder::windows({{500, 100}, {510, 120}}, desk, {}, 99), (WindowUnder::Under{{4}, true}));
    // Skipped windows (the ink overlays, the lumo) never count.
    EXPECT_EQ(WindowUnder::windows({{100, 100}}, desk, {2}, 99), (WindowUnder::Under{{4}, true}));
}

TEST(WindowUnder, OwnWindowsCountAtAnyLevel)
{
    std::vector<ScreenWindow> list = desk;
    // The overlay lies in front of the editor and has pid 99. Passing 99 names it; passing 42
    // makes it a foreign overlay, and the editor behind is named.
    list.insert(list.begin(), window(9, {0, 0, 200, 200}, WindowLevel::overlay, "Tolva", 99));
    EXPECT_EQ(WindowUnder::name({{50, 50}}, list, {}, 99).app, QStringLiteral("Tolva"));
    EXPECT_EQ(WindowUnder::name({{50, 50}}, list, {}, 42).app, QStringLiteral("Editor"));
}

TEST(WindowUnder, SamplesAtMost32PointsWithTheEnds)
{
    std::vector<Point> many;
    for (int i = 0; i < 100; ++i)
        many.push_back({double(i), 0});
    // Each x is the point's index, so 0 and 99 at the ends show that the first and last points
    // survive the cut from 100 to 32.
    const auto s = WindowUnder::sample(many);
    ASSERT_EQ(s.size(), 32u);
    EXPECT_EQ(s.front().x, 0);
    EXPECT_EQ(s.back().x, 99);
}
