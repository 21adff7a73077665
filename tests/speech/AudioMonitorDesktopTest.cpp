// The level monitor on the test desktop's real microphone, which hears what is played into "speaker".

#include "speech/AudioMonitor.h"

#include "base/Clock.h"
#include "linux/pulse/PulseMicrophone.h"

#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QProcess>

namespace tolva {
namespace {

using test::TempDir;
using test::waitUntil;

TEST(AudioMonitorDesktop, TheMeterFollowsSpeechAndStaysHealthy)
{
    TempDir dir;
    const Path clip = dir.file(QStringLiteral("speech.wav"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("espeak-ng"),
                                {QStringLiteral("-w"), clip, QStringLiteral("Testing the microphone, one two three.")}),
              0);

    PulseMicrophone microphone;
    auto monitor = AudioMonitor::create(microphone, Clock::system());
    std::vector<float> levels;
    std::vector<bool> health;
    monitor->onLevel = [&](float level) { levels.push_back(level); };
    monitor->onHealth = [&](bool healthy) { health.push_back(healthy); };
    std::optional<bool> started;
    monitor->start(std::nullopt, [&](bool ok) { started = ok; });
    ASSERT_TRUE(waitUntil([&] { return started.has_value(); }));
    ASSERT_TRUE(*started);
    ASSERT_TRUE(waitUntil([&] { return levels.size() > 20; }));
    EXPECT_LT(*std::max_element(levels.begin(), levels.end()), 0.05f); // nothing plays yet

    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("--device=speaker"), clip});
    ASSERT_TRUE(waitUntil([&] { return !levels.empty() && levels.back() > 0.3f; }));
    ASSERT_TRUE(player.waitForFinished());
    // Longer than the watch's limits: buffers of silence keep coming, so the meter is never called dead.
    const size_t before = levels.size();
    ASSERT_TRUE(waitUntil([&] { return levels.size() > before + 300; }));
    EXPECT_TRUE(health.empty());

    monitor->stop();
    ASSERT_TRUE(waitUntil([&] { return levels.back() == 0.0f; }));
}

} // namespace
} // namespace tolva
