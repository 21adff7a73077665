// Speech played into the test desktop's virtual microphone: its words with their times, live while the
// capture runs, and from the file the capture wrote.

#include "SpeechSupport.h"
#include "WordErrors.h"

#include "linux/media/FfmpegAudioFiles.h"
#include "linux/pulse/PulseMicrophone.h"
#include "recognizer/DeviceTranscriber.h"
#include "recognizer/ModelStore.h"
#include "speech/Transcribers.h"

#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <mutex>

namespace tolva {
namespace {

using recognizer::clips::librivoxClips;
using recognizer::clips::normalisedWords;
using recognizer::clips::wordErrors;
using test::TempDir;
using test::waitUntil;

TEST(SpeechDesktop, SpeechIntoTheMicrophoneGivesItsWordsLiveAndFromTheFile)
{
    const QString model = speechtest::modelFolder();
    ASSERT_TRUE(recognizer::ModelStore(model).ready()) << "no prepared speech model in " << model.toStdString();
    FfmpegAudioFiles files;
    recognizer::DeviceTranscriber::Config config;
    config.modelFolder = model;
    config.readAudio = [&files](const Path& path) { return files.readForRecognition(path); };
    auto engine = std::make_shared<recognizer::DeviceTranscriber>(config);
    ASSERT_TRUE(engine->load());

    TempDir dir;
    const Path audio = dir.file(QStringLiteral("audio.m4a"));
    auto writer = files.createWriter(audio);
    ASSERT_TRUE(writer);
    auto live = LiveTranscript::live(engine, QStringLiteral("en_US"));
    std::atomic_int announced = 0;
    live->setOnWords([&] { ++announced; });
    live->start();

    // The capture writes every buffer and hands it to the live transcript, as a take does.
    std::mutex lock;
    std::int64_t appended = 0;
    double loudest = 0;
    CaptureHandlers handlers;
    handlers.onBuffer = [&](const AudioBuffer& buffer) {
        std::lock_guard guard(lock);
        EXPECT_TRUE((*writer)->append(buffer.samples));
        live->append({buffer.time, buffer.samples, buffer.rate, static_cast<std::int64_t>(buffer.samples.size())});
        appended += static_cast<std::int64_t>(buffer.samples.size());
        loudest = std::max(loudest, buffer.decibels());
    };
    handlers.onError = [](const Error& e) { ADD_FAILURE() << e.message.toStdString(); };
    PulseMicrophone microphone;
    auto capture = microphone.open(std::nullopt, handlers);
    ASSERT_TRUE(capture) << capture.error().message.toStdString();
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard guard(lock);
        return appended > 48000 / 2;
    }));

    const auto clip = librivoxClips().front();
    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("--device=speaker"), clip.file});
    ASSERT_TRUE(player.waitForFinished(30000));
    ASSERT_EQ(player.exitCode(), 0);
    std::int64_t played = 0;
    {
        std::lock_guard guard(lock);
        played = appended;
    }
    ASSERT_TRUE(waitUntil([&] { // a second of quiet after it
        std::lock_guard guard(lock);
        return appended > played + 48000;
    }));
    (*capture)->stop();
    ASSERT_TRUE((*writer)->finish());
    EXPECT_GT(loudest, -40.0) << "the microphone heard nothing";

    const auto outcome = live->finish(appended).wait(std::chrono::minutes(2));
    ASSERT_TRUE(outcome && *outcome);
    const LiveOutcome& o = **outcome;
    EXPECT_EQ(o.verdict(), LiveVerdict::use()) << o.verdict().reason.toStdString();
    ASSERT_TRUE(o.transcript);
    EXPECT_LE(wordErrors(clip.reference, o.transcript->text), 1) << o.transcript->text.toStdString();
    EXPECT_GE(announced.load(), 1);

    const auto file = Transcribers::transcribe(*engine, audio, QStringLiteral("en_US"));
    ASSERT_TRUE(file) << file.error().message.toStdString();
    EXPECT_LE(wordErrors(clip.reference, file->text), 1) << file->text.toStdString();
    EXPECT_EQ(file->engine, QStringLiteral("parakeet-tdt-0.6b-v3.openvino"));
    EXPECT_EQ(file->locale, QStringLiteral("en_US"));

    // Both are on the take's clock: its first buffer is zero, so the same word lies at the same time.
    ASSERT_EQ(normalisedWords(o.transcript->text), normalisedWords(file->text));
    ASSERT_EQ(o.transcript->words.size(), file->words.size());
    const double start = file->words.front().start;
    EXPECT_GT(start, 0.4) << "the clip began after half a second of capture";
    for (std::size_t i = 0; i < file->words.size(); ++i) {
        EXPECT_NEAR(o.transcript->words[i].start, file->words[i].start, 0.1) << file->words[i].text.toStdString();
        EXPECT_LE(file->words[i].end, file->duration);
    }
    EXPECT_NEAR(file->duration, double(appended) / 48000, 0.05);
}

} // namespace
} // namespace tolva
