/*
 * Checks that a TrustPrompt runs its callback once at most, and only while the paste keys are not
 * granted, by switching that permission between requests.
 */
#include "insertion/TrustPrompt.h"
#include "platform/Permissions.h"

#include <gtest/gtest.h>

using namespace tolva;

namespace {

class SwitchedPermissions final : public Permissions {
public:
    bool keys = false;
    bool micGranted() override { return true; }
    bool axGranted() override { return keys; }
    bool screenGranted() override { return true; }
};

} // namespace

TEST(TrustPrompt, AsksOncePerRunAndNeverWhenThePasteKeysWork)
{
    SwitchedPermissions permissions;
    int shown = 0;
    TrustPrompt prompt(permissions, [&] { ++shown; });

    // The granted case comes first to show that a declined request does not use up the one prompt.
    permissions.keys = true;
    EXPECT_FALSE(prompt.requestOnce());
    EXPECT_FALSE(prompt.promptedThisLaunch()) << "a run that has the keys was never asked";

    permissions.keys = false;
    EXPECT_TRUE(prompt.requestOnce());
    EXPECT_FALSE(prompt.requestOnce());
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(prompt.promptedThisLaunch());
}
