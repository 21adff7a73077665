#pragma once

#include "base/Log.h"
#include "base/Task.h"
#include "settings/SettingsStore.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolva::test {

/// A test with its own settings and log, in a folder of its own.
class ShapingFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_store = std::make_unique<SettingsStore>(m_dir.file(QStringLiteral("settings.json")));
        SettingsStore::overrideStandard(m_store.get());
        Log::setPath(m_dir.file(QStringLiteral("test.log")));
    }
    void TearDown() override { SettingsStore::overrideStandard(nullptr); }

    [[nodiscard]] SettingsStore& settings() { return *m_store; }
    [[nodiscard]] const TempDir& dir() const { return m_dir; }

    /// The log's text so far.
    [[nodiscard]] QString logText()
    {
        Log::flush();
        return QString::fromUtf8(m_dir.read(QStringLiteral("test.log")));
    }

    /// The task's value, letting the event loop run meanwhile; the test fails when it does not come in time.
    template <class T> T await(const Task<T>& task, std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        EXPECT_TRUE(waitUntil([&] { return task.isReady(); }, timeout)) << "no result in time";
        auto value = task.wait(std::chrono::milliseconds(0));
        return value ? *value : T{};
    }

private:
    TempDir m_dir;
    std::unique_ptr<SettingsStore> m_store;
};

} // namespace tolva::test
