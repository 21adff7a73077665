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

std::shared_ptr<recognizer::DeviceTranscriber> makeEngine(FfmpegAudioFiles& files)
{
    const QString model = speechtest::modelFolder();
    EXPECT_TRUE(recognizer::ModelStore(model).ready()) << "no prepared speech model in " << model.toStdString();
    recognizer::DeviceTranscriber::Config config;
    config.modelFolder = model;
    config.readAudio = [&files](const Path& path) { return files.readForRecognition(path); };
    auto engine = std::make_shared<recognizer::DeviceTranscriber>(config);
    EXPECT_TRUE(engine->load());
    return engine;
}

/// What a capture heard of a sound file played into the microphone.
struct Heard {
    std::optional<LiveOutcome> live;
    int announced = 0;
    std::int64_t appended = 0;
    double loudest = -200;
};

/// Plays `sound` into the test desktop's microphone while a capture writes it to `audio` and hands it to a live
/// transcript, as a take does; stops after a second of quiet.
Heard playIntoTheMicrophone(const std::shared_ptr<Transcriber>& engine, FfmpegAudioFiles& files, const QString& sound,
                            const Path& audio)
{
    Heard heard;
    auto writer = files.createWriter(audio);
    EXPECT_TRUE(writer);
    if (!writer)
        return heard;
    auto live = LiveTranscript::live(engine, QStringLiteral("en_US"));
    std::atomic_int announced = 0;
    live->setOnWords([&] { ++announced; });
    live->start();

    std::mutex lock;
    CaptureHandlers handlers;
    handlers.onBuffer = [&](const AudioBuffer& buffer) {
        std::lock_guard guard(lock);
        EXPECT_TRUE((*writer)->append(buffer.samples));
        live->append({buffer.time, buffer.samples, buffer.rate, static_cast<std::int64_t>(buffer.samples.size())});
        heard.appended += static_cast<std::int64_t>(buffer.samples.size());
        heard.loudest = std::max(heard.loudest, buffer.decibels());
    };
    handlers.onError = [](const Error& e) { ADD_FAILURE() << e.message.toStdString(); };
    PulseMicrophone microphone;
    auto capture = microphone.open(std::nullopt, handlers);
    EXPECT_TRUE(capture) << capture.error().message.toStdString();
    if (!capture)
        return heard;
    auto appended = [&] {
        std::lock_guard guard(lock);
        return heard.appended;
    };
    EXPECT_TRUE(waitUntil([&] { return appended() > 48000 / 2; }));

    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("--device=speaker"), sound});
    EXPECT_TRUE(player.waitForFinished(120000));
    EXPECT_EQ(player.exitCode(), 0);
    const std::int64_t played = appended();
    EXPECT_TRUE(waitUntil([&] { return appended() > played + 48000; })); // a second of quiet after it
    (*capture)->stop();
    EXPECT_TRUE((*writer)->finish());

    const auto outcome = live->finish(appended()).wait(std::chrono::minutes(2));
    EXPECT_TRUE(outcome && *outcome);
    if (outcome && *outcome)
        heard.live = **outcome;
    heard.announced = announced;
    return heard;
}

TEST(SpeechDesktop, SpeechIntoTheMicrophoneGivesItsWordsLiveAndFromTheFile)
{
    FfmpegAudioFiles files;
    auto engine = makeEngine(files);
    TempDir dir;
    const Path audio = dir.file(QStringLiteral("audio.m4a"));
    const auto clip = librivoxClips().front();
    const Heard heard = playIntoTheMicrophone(engine, files, clip.file, audio);
    EXPECT_GT(heard.loudest, -40.0) << "the microphone heard nothing";
    ASSERT_TRUE(heard.live);
    const LiveOutcome& o = *heard.live;
    EXPECT_EQ(o.verdict(), LiveVerdict::use()) << o.verdict().reason.toStdString();
    ASSERT_TRUE(o.transcript);
    EXPECT_LE(wordErrors(clip.reference, o.transcript->text), 1) << o.transcript->text.toStdString();
    EXPECT_GE(heard.announced, 1);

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
        // Windows cut elsewhere place a word a frame or two of the model apart.
        EXPECT_NEAR(o.transcript->words[i].start, file->words[i].start, 0.17) << file->words[i].text.toStdString();
        EXPECT_LE(file->words[i].end, file->duration);
    }
    EXPECT_NEAR(file->duration, double(heard.appended) / 48000, 0.05);
}

TEST(SpeechDesktop, HesitationsMidSentenceLoseNoStretchOfTheTake)
{
    // Half a minute of human speech with a pause of two seconds in the middle of each sentence; the sound server
    // gives digital silence there.
    FfmpegAudioFiles files;
    auto engine = makeEngine(files);
    TempDir dir;
    const auto take = speechtest::hesitantTake(*engine, files, 2.0);
    ASSERT_FALSE(take.samples.empty());
    const QString sound = dir.file(QStringLiteral("take.wav"));
    ASSERT_TRUE(speechtest::writeWave(sound, take.samples));
    const Heard heard = playIntoTheMicrophone(engine, files, sound, dir.file(QStringLiteral("audio.m4a")));
    ASSERT_TRUE(heard.live && heard.live->transcript);
    EXPECT_EQ(heard.live->verdict(), LiveVerdict::use()) << heard.live->verdict().reason.toStdString();
    const auto live = recognizer::clips::scored(take.reference, heard.live->transcript->text);
    // Reading each recording whole misses one word.
    EXPECT_LE(live.errors, 1) << heard.live->transcript->text.toStdString();
    EXPECT_LT(live.lostRun, 3) << heard.live->transcript->text.toStdString();
}

} // namespace
} // namespace tolva
