/*
 * Checks that callbacks and watches handed out by a lifetime object go quiet once it is destroyed
 * or ended early, and that this shows on another thread too.
 */
#include "base/Lifetime.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace tolva;

TEST(Lifetime, AGuardActsWhileItsOwnerLivesAndNeverAfter)
{
    std::vector<int> seen;
    std::function<void(int)> kept;
    {
        Lifetime life;
        kept = life.guard([&seen](int n) { seen.push_back(n); });
        kept(1);
        kept(2);
    }
    // The guard outlives its owner here, so the call must do nothing and 3 must not reach the
    // vector.
    kept(3);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(Lifetime, EndingEarlySilencesGuardsAndWatchesMadeBefore)
{
    Lifetime life;
    int calls = 0;
    auto guard = life.guard([&calls] { ++calls; });
    const Lifetime::Watch watch = life.watch();
    EXPECT_TRUE(watch.alive());
    life.end();
    guard();
    EXPECT_EQ(calls, 0);
    // Another thread sees the end through its copy of the watch.
    bool aliveThere = true;
    std::thread([watch, &aliveThere] { aliveThere = watch.alive(); }).join();
    EXPECT_FALSE(aliveThere);
}
