// The speech layer on the real recogniser and the real audio files. Needs the prepared model (`make model`),
// or a folder named by TOLVA_SPEECH_MODEL.

#include "SpeechSupport.h"
#include "WordErrors.h"

#include "base/Files.h"
#include "linux/media/FfmpegAudioFiles.h"
#include "recognizer/DeviceTranscriber.h"
#include "recognizer/ModelStore.h"
#include "speech/Transcribers.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <future>
#include <numbers>

namespace tolva {
namespace {

using recognizer::DeviceTranscriber;
using recognizer::ModelStore;
using speechtest::at48k;
using speechtest::feedLive;
using speechtest::modelFolder;
using test::TempDir;

const QString clip =
    QStringLiteral("/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0870.wav");

std::shared_ptr<DeviceTranscriber> makeEngine(AudioFiles& files, const QString& folder)
{
    DeviceTranscriber::Config config;
    config.modelFolder = folder;
    config.threads = 2;
    config.readAudio = [&files](const Path& path) { return files.readForRecognition(path); };
    return std::make_shared<DeviceTranscriber>(config);
}

class EngineSpeech : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(ModelStore(modelFolder()).ready())
            << "no prepared speech model in " << modelFolder().toStdString() << ": run make model";
        files = new FfmpegAudioFiles;
        engine = makeEngine(*files, modelFolder());
    }
    static void TearDownTestSuite()
    {
        engine.reset();
        delete files;
    }

    /// Writes 48 kHz samples as the capture writes them.
    static Path written(const TempDir& dir, const QString& name, const std::vector<float>& samples)
    {
        const Path path = dir.file(name);
        auto writer = files->createWriter(path);
        EXPECT_TRUE(writer);
        EXPECT_TRUE((*writer)->append(samples));
        EXPECT_TRUE((*writer)->finish());
        return path;
    }

    static inline FfmpegAudioFiles* files = nullptr;
    static inline std::shared_ptr<DeviceTranscriber> engine;
};

TEST_F(EngineSpeech, SilenceAndSteadyNoiseGiveNoWords)
{
    TempDir dir;
    constexpr std::size_t n = 48000 * 5;
    std::vector<float> silence(n, 0.0f), hiss(n), hum(n);
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        hiss[i] = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 0.1f;
        hum[i] = float(0.1 * std::sin(2 * std::numbers::pi * 100.0 * i / 48000) +
                       0.05 * std::sin(2 * std::numbers::pi * 300.0 * i / 48000));
    }
    for (const auto& [name, samples] : {std::pair{"silence", &silence}, {"hiss", &hiss}, {"hum", &hum}}) {
        SCOPED_TRACE(name);
        const auto file = Transcribers::transcribe(*engine, written(dir, QString::fromLatin1(name) + ".m4a", *samples),
                                                   QStringLiteral("en_US"));
        ASSERT_TRUE(file) << file.error().message.toStdString();
        EXPECT_EQ(file->text, QString());
        EXPECT_TRUE(file->words.empty());
        EXPECT_NEAR(file->duration, 5.0, 0.05);

        auto live = LiveTranscript::live(engine, QStringLiteral("en_US"));
        const auto outcome = feedLive(*live, *samples);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->verdict(), LiveVerdict::fileInstead(QStringLiteral("no words")))
            << (outcome->transcript ? outcome->transcript->text.toStdString() : std::string("(none)"));
    }
}

TEST_F(EngineSpeech, BadFilesGiveTheirErrors)
{
    TempDir dir;
    auto speech = files->readForRecognition(clip);
    ASSERT_TRUE(speech);
    const QByteArray whole = [&] {
        QFile f(written(dir, QStringLiteral("speech.m4a"), at48k(speech->samples)));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }();
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty.m4a", {}},
        {"cut.m4a", whole.left(300)},
        {"notes.m4a", QByteArray("These are words, not sound.\n").repeated(40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Path path = dir.write(QString::fromLatin1(c.name), c.bytes);
        const auto heard = Transcribers::transcribe(*engine, path, QStringLiteral("en_US"));
        ASSERT_FALSE(heard);
        // Cut before its track is described, a file has nothing to hear; otherwise it is no sound file.
        EXPECT_TRUE(heard.error().domain == AudioFileError::domain ||
                    TranscriberError::is(heard.error(), TranscriberError::noAudioTrack))
            << heard.error().domain.toStdString();
        EXPECT_FALSE(heard.error().message.isEmpty());
    }
    // Cut mid-way, as a killed capture leaves it: the words up to the cut.
    const auto half = Transcribers::transcribe(
        *engine, dir.write(QStringLiteral("half.m4a"), whole.left(whole.size() / 2)), QStringLiteral("en_US"));
    ASSERT_TRUE(half) << half.error().message.toStdString();
    const QStringList words = recognizer::clips::normalisedWords(half->text);
    EXPECT_EQ(words.mid(0, 4), (QStringList{"and", "mister", "john", "dashwood"})) << half->text.toStdString();
    EXPECT_LT(half->duration, speech->duration * 0.7);
    const auto missing =
        Transcribers::transcribe(*engine, dir.file(QStringLiteral("gone.m4a")), QStringLiteral("en_US"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().domain, AudioFileError::domain);

    const auto unsupported = Transcribers::transcribe(*engine, clip, QStringLiteral("ja_JP"));
    ASSERT_FALSE(unsupported);
    EXPECT_TRUE(TranscriberError::is(unsupported.error(), TranscriberError::unsupportedLocale));
    EXPECT_EQ(unsupported.error().message, QStringLiteral("Transcription does not support the ja_JP locale."));
}

TEST_F(EngineSpeech, LiveAtTheMicrophonesRateHearsWhatTheFileHolds)
{
    auto speech = files->readForRecognition(clip);
    ASSERT_TRUE(speech);
    const auto whole = Transcribers::transcribe(*engine, clip, QStringLiteral("en_US"));
    ASSERT_TRUE(whole) << whole.error().message.toStdString();
    EXPECT_EQ(whole->engine, QStringLiteral("parakeet-tdt-0.6b-v3.openvino"));

    auto live = LiveTranscript::live(engine, QStringLiteral("en_US"));
    std::atomic_int announced = 0;
    live->setOnWords([&] { ++announced; });
    const auto outcome = feedLive(*live, at48k(speech->samples));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->verdict(), LiveVerdict::use());
    ASSERT_TRUE(outcome->transcript);
    const Transcript& t = *outcome->transcript;
    EXPECT_EQ(recognizer::clips::normalisedWords(t.text), recognizer::clips::normalisedWords(whole->text));
    EXPECT_GE(announced.load(), 1);
    ASSERT_EQ(t.words.size(), whole->words.size());
    for (std::size_t i = 0; i < t.words.size(); ++i) {
        EXPECT_NEAR(t.words[i].start, whole->words[i].start, 0.1) << t.words[i].text.toStdString();
        // An end runs into the quiet after a word by a frame or two of the model, differently in each reading.
        EXPECT_NEAR(t.words[i].end, whole->words[i].end, 0.2) << t.words[i].text.toStdString();
    }
    EXPECT_NEAR(t.duration, speech->duration, 0.01);
}

TEST_F(EngineSpeech, LiveKeepsEveryStretchOfATakeWithHesitations)
{
    // Hesitations mid-sentence put windows' starts and ends into digital silence, after which the model tends
    // to skip what follows. Reading each recording whole misses one word ("a" said twice).
    for (const double hesitation : {1.0, 1.5, 3.0}) {
        const auto take = speechtest::hesitantTake(*engine, *files, hesitation);
        ASSERT_FALSE(take.samples.empty());
        const auto outcome = feedLive(*LiveTranscript::live(engine, QStringLiteral("en_US")), at48k(take.samples));
        ASSERT_TRUE(outcome && outcome->transcript);
        const auto live = recognizer::clips::scored(take.reference, outcome->transcript->text);
        EXPECT_LT(live.lostRun, 3) << hesitation << " s: " << outcome->transcript->text.toStdString();
        // Fed faster than it was spoken, the take's windows are read whenever the worker gets to them, so on a
        // busy machine a word at a window's edge may be heard twice ("how. how much"); that is one error more than
        // the whole recording's reading, and still no word lost.
        EXPECT_LE(live.errors, 2) << hesitation << " s: " << outcome->transcript->text.toStdString();
    }
}

TEST_F(EngineSpeech, AMissingModelGivesItsError)
{
    TempDir dir;
    FfmpegAudioFiles own;
    auto none = makeEngine(own, dir.makeFolder(QStringLiteral("Speech")));
    const auto heard = Transcribers::transcribe(*none, clip, QStringLiteral("en_US"));
    ASSERT_FALSE(heard);
    EXPECT_EQ(heard.error().message, QStringLiteral("The speech model is not on this computer yet."));

    auto live = LiveTranscript::live(none, QStringLiteral("en_US"));
    const auto outcome = feedLive(*live, std::vector<float>(4800, 0.0f));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->verdict(),
              LiveVerdict::fileInstead(QStringLiteral("the en_US model is not on this computer yet")));
}

TEST_F(EngineSpeech, ADamagedModelGivesItsErrorAndIsPreparedAnew)
{
    // The prepared files, with the encoder's weights cut short.
    TempDir dir;
    const Path folder = dir.makeFolder(QStringLiteral("Speech"));
    const auto names = Files::list(modelFolder());
    ASSERT_TRUE(names);
    for (const QString& name : *names) {
        const Path from = Paths::join(modelFolder(), name), to = Paths::join(folder, name);
        if (name == QLatin1String("encoder.bin")) {
            QFile f(from);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            dir.write(QStringLiteral("Speech/") + name, f.read(4096));
        } else if (name.endsWith(QLatin1String(".bin"))) {
            ASSERT_TRUE(QFile::link(from, to));
        } else {
            ASSERT_TRUE(QFile::copy(from, to));
        }
    }
    ASSERT_TRUE(ModelStore(folder).ready());
    // Preparing anew fetches from a hub that is not there, so that the test sees it begin and fail.
    qputenv("HF_ENDPOINT", "http://127.0.0.1:9");
    FfmpegAudioFiles own;
    auto damaged = makeEngine(own, folder);
    std::promise<Result<void>> warmed;
    Transcribers::warm(damaged, [&](Result<void> s) { warmed.set_value(std::move(s)); });
    const Result<void> outcome = warmed.get_future().get();
    qunsetenv("HF_ENDPOINT");
    ASSERT_FALSE(outcome);
    EXPECT_FALSE(ModelStore(folder).ready());
    EXPECT_TRUE(Files::exists(folder + QStringLiteral(".partial"))) << "preparing never began";

    const auto heard = Transcribers::transcribe(*damaged, clip, QStringLiteral("en_US"));
    ASSERT_FALSE(heard);
    EXPECT_EQ(heard.error().message, QStringLiteral("The speech model is not on this computer yet."));
}

} // namespace
} // namespace tolva
