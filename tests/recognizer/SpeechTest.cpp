// The recogniser on real speech. Needs the prepared model: `tolva-recognize prepare`, or a
// folder named by TOLVA_SPEECH_MODEL.

#include "recognizer/DeviceTranscriber.h"
#include "recognizer/ModelStore.h"
#include "recognizer/WavFile.h"

#include "WordErrors.h"

#include <gtest/gtest.h>

#include <future>

using namespace tolva;
using namespace tolva::recognizer;
using tolva::recognizer::clips::librivoxClips;
using tolva::recognizer::clips::wordErrors;

namespace {

QString modelFolder()
{
    const QString set = qEnvironmentVariable("TOLVA_SPEECH_MODEL");
    return set.isEmpty() ? ModelStore::defaultFolder() : set;
}

class Speech : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(ModelStore(modelFolder()).ready())
            << "no prepared speech model in " << modelFolder().toStdString() << ": run tolva-recognize prepare";
        engine = new DeviceTranscriber({modelFolder(), {}, 2, {}});
    }
    static void TearDownTestSuite()
    {
        delete engine;
        engine = nullptr;
    }

    static RecognitionResult file(const QString& path, const QString& locale = QStringLiteral("en_US"),
                                  Cancellation cancel = {})
    {
        std::promise<RecognitionResult> answer;
        engine->transcribeFile(path, locale, cancel, [&](RecognitionResult r) { answer.set_value(std::move(r)); });
        return answer.get_future().get();
    }

    static std::vector<float> samples(const QString& path)
    {
        QString error;
        auto s = WavFile::read(path, &error);
        EXPECT_TRUE(s) << error.toStdString();
        return s.value_or(std::vector<float>{});
    }

    static inline DeviceTranscriber* engine = nullptr;
};

void expectOrderedWithin(const Recognition& r)
{
    double last = 0.0;
    for (const auto& w : r.words) {
        EXPECT_GE(w.start, last - 0.08) << w.text.toStdString();
        EXPECT_LE(w.start, w.end);
        EXPECT_LE(w.end, r.duration + 1e-6);
        last = w.start;
    }
}

} // namespace

TEST_F(Speech, ReadsTheClipsOfAFile)
{
    int errors = 0, words = 0;
    for (const auto& clip : librivoxClips()) {
        const auto result = file(clip.file);
        ASSERT_TRUE(result.ok()) << result.failure().message.toStdString();
        const auto& r = result.value();
        EXPECT_EQ(r.locale, QStringLiteral("en_US"));
        EXPECT_NEAR(r.duration, samples(clip.file).size() / 16000.0, 1e-6);
        expectOrderedWithin(r);
        errors += wordErrors(clip.reference, r.text);
        words += static_cast<int>(clips::normalisedWords(clip.reference).size());
        std::printf("%s\n", qPrintable(r.text));
    }
    // The reader stumbles once ("a more a amiable"); a broken network misses far more.
    EXPECT_LE(errors, 2) << errors << " errors in " << words << " words";
}

TEST_F(Speech, LiveWindowsGiveTheWordsOfTheWholeStream)
{
    std::vector<float> audio;
    QString reference;
    for (const auto& clip : librivoxClips()) {
        const auto s = samples(clip.file);
        audio.insert(audio.end(), s.begin(), s.end());
        audio.insert(audio.end(), 8000, 0.0f); // half a second between the readings
        reference += clip.reference + QLatin1Char(' ');
    }
    std::vector<SpokenWord> heard;
    std::mutex lock;
    auto stream = engine->live(QStringLiteral("en_US"), {[&](const std::vector<SpokenWord>& w) {
        std::lock_guard guard(lock);
        heard.insert(heard.end(), w.begin(), w.end());
    }});
    constexpr std::size_t chunk = 320;
    for (std::size_t at = 0; at < audio.size(); at += chunk)
        stream->append(std::span<const float>(audio).subspan(at, std::min(chunk, audio.size() - at)), at / 16000.0);
    std::promise<RecognitionResult> answer;
    stream->finish([&](RecognitionResult r) { answer.set_value(std::move(r)); });
    const auto result = answer.get_future().get();
    ASSERT_TRUE(result.ok()) << result.failure().message.toStdString();
    const auto& r = result.value();
    std::printf("%s\n", qPrintable(r.text));
    EXPECT_NEAR(r.duration, audio.size() / 16000.0, 1e-6);
    EXPECT_GT(r.duration, 24.0); // long enough for several windows
    expectOrderedWithin(r);
    EXPECT_LE(wordErrors(reference, r.text), 3);
    std::lock_guard guard(lock);
    EXPECT_EQ(heard, r.words); // every word reported once, as it became final
}

TEST_F(Speech, RefusesWhatItCannotRead)
{
    auto r = file(librivoxClips()[1].file, QStringLiteral("ja_JP"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.failure().kind, TranscriberFailure::Kind::UnsupportedLocale);
    EXPECT_EQ(r.failure().message, QStringLiteral("Transcription does not support the ja_JP locale."));

    r = file(QStringLiteral("/nonexistent/take.wav"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.failure().kind, TranscriberFailure::Kind::Audio);

    Cancellation cancel;
    cancel.cancel();
    r = file(librivoxClips()[0].file, QStringLiteral("en_US"), cancel);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.failure().kind, TranscriberFailure::Kind::Cancelled);
}

TEST_F(Speech, ACancelledLiveStreamAnswersCancelled)
{
    auto stream = engine->live(QStringLiteral("en-US"), {});
    const auto s = samples(librivoxClips()[1].file);
    stream->append(s, 0.0);
    std::promise<RecognitionResult> answer;
    stream->finish([&](RecognitionResult r) { answer.set_value(std::move(r)); });
    stream->cancel();
    const auto r = answer.get_future().get();
    // The worker may have answered before the cancel arrived; then the words stand.
    if (!r.ok())
        EXPECT_EQ(r.failure().kind, TranscriberFailure::Kind::Cancelled);
    else
        EXPECT_LE(wordErrors(librivoxClips()[1].reference, r.value().text), 1);
}
