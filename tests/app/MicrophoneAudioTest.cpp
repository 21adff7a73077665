/*
 * Runs MicrophoneAudio between a fake microphone and a fake disk to show that a full disk does not
 * interrupt a take. The test opens a stretch, pushes buffers by hand through the handlers the
 * microphone kept, then finishes it and checks the verdict and the log. The same steps run once
 * with room on the disk and once without.
 */
#include "app/MicrophoneAudio.h"

#include "base/Files.h"
#include "base/Log.h"
#include "platform/AudioFiles.h"
#include "platform/Microphone.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace tolva;

namespace {

// Stands in for a device: open() keeps the handlers it is given, and hear() calls them directly on
// the test's thread. hear() may only be used after open(), which fills them.
class HeldMicrophone final : public Microphone {
public:
    struct Capture final : AudioCapture {
        void stop() override {}
        [[nodiscard]] AudioDevice device() const override { return {}; }
    };
    Result<std::vector<AudioDevice>> devices() override { return std::vector<AudioDevice>{}; }
    Result<std::optional<AudioDevice>> defaultDevice() override { return std::optional<AudioDevice>(); }
    Result<std::unique_ptr<AudioCapture>> open(const std::optional<QString>&, CaptureHandlers given) override
    {
        handlers = std::move(given);
        return std::unique_ptr<AudioCapture>(std::make_unique<Capture>());
    }
    Result<std::unique_ptr<DeviceWatch>> watch(std::function<void(DeviceChange)>) override
    {
        return failure(Error::plain(QStringLiteral("no watch")));
    }
    /// A tenth of a second of sound at 48 kHz.
    void hear(int index)
    {
        const std::vector<float> samples(4800, 0.1f);
        // Time and sample position advance together: index 3 gives 10.3 s and sample 14400, so the
        // buffers follow on without a gap.
        handlers.onBuffer(AudioBuffer{samples, 48000, 10.0 + index * 0.1, index * 4800});
    }
    CaptureHandlers handlers;
};

/// A disk that takes every sample, or one that is full.
class Disk final : public AudioFiles {
public:
    struct Writer final : AudioWriter {
        explicit Writer(Path at, bool full) : at(std::move(at)), full(full) {}
        Result<void> append(std::span<const float> samples) override
        {
            // A refused append leaves the count at 0, which is where the expected "0 samples"
            // comes from.
            if (full)
                return failure(Error::plain(QStringLiteral("No space left on device")));
            written += qint64(samples.size());
            return {};
        }
        // Succeeds even on a full disk, so the failure has to be noticed from the appends or the
        // frame count, not from here.
        Result<void> finish() override { return {}; }
        void cancel() override {}
        [[nodiscard]] qint64 frames() const override { return written; }
        [[nodiscard]] const Path& path() const override { return at; }
        Path at;
        bool full;
        qint64 written = 0;
    };
    Result<std::unique_ptr<AudioWriter>> createWriter(const Path& path) override
    {
        // The writer copies the flag, so changing the disk's flag later does not affect a writer
        // already made.
        return std::unique_ptr<AudioWriter>(std::make_unique<Writer>(path, full));
    }
    Result<AudioInfo> info(const Path&) override { return failure(Error::plain(QStringLiteral("unused"))); }
    Result<HeardAudio> readForRecognition(const Path&) override
    {
        return failure(Error::plain(QStringLiteral("unused")));
    }
    Result<std::vector<double>> join(const std::vector<Path>&, const Path&) override
    {
        return failure(Error::plain(QStringLiteral("unused")));
    }
    bool full = false;
};

} // namespace

TEST(MicrophoneAudio, AFullDiskLetsTheTakeGoOnAndTheStopSaysTheFileFailed)
{
    struct Case {
        const char* name;
        bool full;
        bool whole;
        QString reason;
    };
    for (const Case& c : {Case{"room", false, true, {}}, Case{"full", true, false, "empty file (0 samples)"}}) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        // A new folder and log for each case keep the line count below from including the other
        // case.
        Log::setPath(dir.file(QStringLiteral("Tolva.log")));
        HeldMicrophone microphone;
        Disk disk;
        // Has to be set before audio.open(), where the writer is made.
        disk.full = c.full;
        MicrophoneAudio audio(microphone, disk);
        int heard = 0;
        auto stretch = audio.open(dir.file(QStringLiteral("audio.m4a")), std::nullopt,
                                  [&](const TakeBuffer& buffer) { heard += buffer.frames > 0 ? 1 : 0; });
        ASSERT_TRUE(stretch.has_value());
        // 50 buffers of 4800 samples are 240000 samples, or 5 s of sound.
        for (int i = 0; i < 50; ++i)
            microphone.hear(i);
        // Every buffer reaches the take, which counts them as sound: it is not ended as silent.
        EXPECT_EQ(heard, 50);
        // Stays empty unless the callback runs, and it is checked straight after finish(), so the
        // verdict must have arrived by the time that call returns.
        std::optional<std::pair<bool, QString>> closed;
        (*stretch)->finish([&](bool whole, const QString& reason) { closed.emplace(whole, reason); });
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->first, c.whole);
        EXPECT_EQ(closed->second, c.reason);
        Log::flush();
        const QString log = QString::fromUtf8(Files::read(dir.file(QStringLiteral("Tolva.log"))).value_or(""));
        // All 50 buffers meet a full disk, yet the failure is logged once, not once per buffer.
        EXPECT_EQ(log.count(QStringLiteral("dictation: append failed: No space left on device")), c.full ? 1 : 0);
    }
}
