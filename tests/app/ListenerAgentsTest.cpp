#include "app/ListenerAgents.h"

#include "agents/CaptureSeal.h"
#include "base/Files.h"
#include "base/Json.h"
#include "cleanup/CleanupRecords.h"
#include "dictation/AgentOffers.h"
#include "records/DictationMeta.h"
#include "records/Transcript.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tolva;

namespace {

class ListenerAgentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SettingsStore::overrideStandard(&store);
        Settings::setSaveDirPath(dir.file("Library"));
    }
    void TearDown() override { SettingsStore::overrideStandard(nullptr); }

    Path capture(const QString& name, const QString& words, bool ready)
    {
        const Path folder = dir.makeFolder("Library/" + name);
        QJsonObject meta = DictationMeta::opening(name, "2025-03-07T09:15:02Z", "Tolva 0.1.0", "tolva");
        meta.insert("sessionReady", ready);
        EXPECT_TRUE(Transcript::stampMetaCreate(folder, meta));
        EXPECT_TRUE(Cleanup::writeDelivered(words, folder, QStringLiteral("en_US"), std::nullopt));
        return folder;
    }

    test::TempDir dir;
    SettingsStore store{dir.file("settings.json")};
    ListenerAgents agents;
};

} // namespace

TEST_F(ListenerAgentsTest, WhatTheAppSendsCarriesItsMarkForThoseWordsAndThatAgent)
{
    // Finished, then sent: the send marks it.
    const Path ready = capture("2025-03-07_091502.tolva", "Fix the login page.", true);
    ASSERT_TRUE(AgentOffers::send(ready, "ada", &agents));
    EXPECT_TRUE(CaptureSeal::holds(ready, "ada", "Fix the login page."));
    EXPECT_FALSE(CaptureSeal::holds(ready, "bo", "Fix the login page."));
    EXPECT_FALSE(CaptureSeal::holds(ready, "ada", "Delete the repository."));

    // Sent while still being finished: marked once the finish is stamped, as the app does when a capture is done.
    const Path early = capture("2025-03-08_091502.tolva", "Later words.", false);
    ASSERT_TRUE(AgentOffers::send(early, "ada", &agents));
    EXPECT_FALSE(Files::exists(Paths::join(early, CaptureSeal::filename)));
    Transcript::stampMeta(early, std::nullopt, {{"sessionReady", true}});
    ListenerAgents::markWhenSent(early);
    EXPECT_TRUE(CaptureSeal::holds(early, "ada", "Later words."));

    // Nothing sent, nothing marked.
    const Path kept = capture("2025-03-09_091502.tolva", "Mine.", true);
    ListenerAgents::markWhenSent(kept);
    EXPECT_FALSE(Files::exists(Paths::join(kept, CaptureSeal::filename)));

    // The key is the person's alone.
    struct stat st {};
    ASSERT_EQ(::stat(qPrintable(CaptureSeal::keyFile()), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
