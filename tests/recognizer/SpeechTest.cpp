// The recogniser on real speech. Needs the prepared model: `tolva-recognize prepare`, or a
// folder named by TOLVA_SPEECH_MODEL.

#include "recognizer/DeviceTranscriber.h"
#include "recognizer/ModelStore.h"
#include "recognizer/WavFile.h"

#include "WordErrors.h"
#include "support/Waiting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>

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
        // One of an earlier version the engine brings up to date as it loads it.
        ASSERT_TRUE(ModelStore(modelFolder()).ready() || ModelStore(modelFolder()).repairable())
            << "no prepared speech model in " << modelFolder().toStdString() << ": run tolva-recognize prepare";
        engine = new DeviceTranscriber({modelFolder(), {}, 2, {}});
        ASSERT_TRUE(engine->load());
    }
    static void TearDownTestSuite()
    {
        delete engine;
        engine = nullptr;
    }

    static RecognitionResult file(const QString& path, const QString& locale = QStringLiteral("en_US"),
                                  CancelToken cancel = {})
    {
        std::promise<RecognitionResult> answer;
        engine->transcribeFile(path, locale, cancel, [&](RecognitionResult r) { answer.set_value(std::move(r)); });
        return answer.get_future().get();
    }

    static std::vector<float> samples(const QString& path)
    {
        auto s = WavFile::read(path);
        EXPECT_TRUE(s) << s.error().message.toStdString();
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

/// Megabytes of the model's weight files that this process has resident.
double residentWeightsMb()
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    const QString folder = QFileInfo(modelFolder()).canonicalFilePath() + QLatin1Char('/');
    double kb = 0;
    bool weights = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields[0].contains('-'))
            weights = fields[5].startsWith(QFile::encodeName(folder)) && fields[5].endsWith(".bin");
        else if (weights && fields.size() >= 2 && fields[0] == "Rss:")
            kb += fields[1].toDouble();
    }
    return kb / 1024;
}

} // namespace

TEST_F(Speech, ReadsTheClipsOfAFile)
{
    int errors = 0, words = 0;
    for (const auto& clip : librivoxClips()) {
        const auto result = file(clip.file);
        ASSERT_TRUE(result) << result.error().message.toStdString();
        const auto& r = *result;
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

TEST_F(Speech, TheWeightFilesPagesGoWhenNothingIsReadAndReadingGoesOn)
{
    // Reading brings the weight files in whole (600 MB), though the networks keep copies of their own.
    const auto clip = librivoxClips().front();
    const auto first = file(clip.file);
    ASSERT_TRUE(first) << first.error().message.toStdString();
    double resident = -1;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            resident = residentWeightsMb();
            return resident >= 0 && resident < 100;
        },
        std::chrono::seconds(60)))
        << resident << " MB of the weight files still resident";
    const auto again = file(clip.file);
    ASSERT_TRUE(again) << again.error().message.toStdString();
    EXPECT_EQ(again->text, first->text);
    EXPECT_TRUE(test::waitUntil([] { return residentWeightsMb() < 100; }, std::chrono::seconds(60)));
}

/// The five readings one after the other, half a second apart, and what is said in them.
std::pair<std::vector<float>, QString> readings()
{
    std::vector<float> audio;
    QString reference;
    for (const auto& clip : librivoxClips()) {
        const auto s = WavFile::read(clip.file).value_or(std::vector<float>{});
        audio.insert(audio.end(), s.begin(), s.end());
        audio.insert(audio.end(), 8000, 0.0f);
        reference += clip.reference + QLatin1Char(' ');
    }
    return {audio, reference};
}

// Windows fall where they may: wherever the stream's start puts their boundaries, its words come out. The
// readings follow each other as from a microphone, with half a second of faint noise between them.
TEST_F(Speech, AStreamIsReadWhereverItsWindowsFall)
{
    std::uint32_t seed = 3;
    auto faint = [&](double seconds) {
        std::vector<float> noise(static_cast<std::size_t>(seconds * 16000));
        for (auto& s : noise) {
            seed = seed * 1664525u + 1013904223u;
            s = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 2e-4f;
        }
        return noise;
    };
    for (const double shift : {0.0, 0.65, 1.3, 1.95, 2.6}) {
        std::vector<float> stream = faint(shift);
        QString reference;
        for (const auto& clip : librivoxClips()) {
            const auto s = samples(clip.file);
            const auto gap = faint(0.5);
            stream.insert(stream.end(), s.begin(), s.end());
            stream.insert(stream.end(), gap.begin(), gap.end());
            reference += clip.reference + QLatin1Char(' ');
        }
        std::promise<RecognitionResult> answer;
        engine->transcribeSamples(stream, QStringLiteral("en_US"), {},
                                  [&](RecognitionResult r) { answer.set_value(std::move(r)); });
        const auto r = answer.get_future().get();
        ASSERT_TRUE(r) << r.error().message.toStdString();
        // No window comes out empty nor loses a stretch; a short phrase at a window's edge may still go.
        const auto score = clips::scored(reference, r->text);
        EXPECT_LE(score.errors, 5) << shift << " s: " << r->text.toStdString();
        EXPECT_LE(score.lostRun, 3) << shift << " s: " << r->text.toStdString();
    }
}

TEST_F(Speech, LiveWindowsGiveTheWordsOfTheWholeStream)
{
    const auto [audio, reference] = readings();
    std::vector<SpokenWord> heard;
    std::mutex lock;
    double started = -1.0;
    LiveCallbacks callbacks;
    callbacks.onFinalWords = [&](const std::vector<SpokenWord>& w) {
        std::lock_guard guard(lock);
        heard.insert(heard.end(), w.begin(), w.end());
    };
    callbacks.onStarted = [&](double seconds) {
        std::lock_guard guard(lock);
        started = seconds;
    };
    auto stream = engine->live(QStringLiteral("en_US"), callbacks);
    constexpr std::size_t chunk = 320;
    for (std::size_t at = 0; at < audio.size(); at += chunk)
        stream->append(std::span<const float>(audio).subspan(at, std::min(chunk, audio.size() - at)), at / 16000.0);
    std::promise<RecognitionResult> answer;
    stream->finish([&](RecognitionResult r) { answer.set_value(std::move(r)); });
    const auto result = answer.get_future().get();
    ASSERT_TRUE(result) << result.error().message.toStdString();
    const auto& r = *result;
    std::printf("%s\n", qPrintable(r.text));
    EXPECT_NEAR(r.duration, audio.size() / 16000.0, 1e-6);
    EXPECT_GT(r.duration, 24.0); // long enough for several windows
    expectOrderedWithin(r);
    EXPECT_LE(wordErrors(reference, r.text), 3);
    std::lock_guard guard(lock);
    EXPECT_EQ(heard, r.words); // every word reported once, as it became final
    EXPECT_GE(started, 0.0);   // after the start was announced
}

TEST_F(Speech, ALiveStreamTellsOfSpeechBeforeItsFirstWordsAndOfSilenceNothing)
{
    // Three seconds of a reading, faint, as from across the room: less than a window, so no words yet.
    auto speech = samples(librivoxClips()[0].file);
    speech.resize(3 * 16000);
    for (float& s : speech)
        s *= 0.05f;
    std::vector<float> silence(3 * 16000);
    for (std::size_t i = 0; i < silence.size(); ++i)
        silence[i] = 1e-4f * static_cast<float>(static_cast<int>((i * 7919) % 200) - 100) / 100.0f;

    for (const bool speaks : {true, false}) {
        SCOPED_TRACE(speaks ? "speech" : "silence");
        std::atomic_int told = 0, worded = 0;
        std::promise<void> voice;
        LiveCallbacks callbacks;
        callbacks.onVoice = [&] {
            if (told++ == 0)
                voice.set_value();
        };
        callbacks.onFinalWords = [&](const std::vector<SpokenWord>&) { ++worded; };
        auto stream = engine->live(QStringLiteral("en_US"), callbacks);
        stream->append(speaks ? speech : silence, 0.0);
        if (speaks) {
            EXPECT_EQ(voice.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
            EXPECT_EQ(worded, 0) << "the voice was told only with the words";
        }
        std::promise<RecognitionResult> answer;
        stream->finish([&](RecognitionResult r) { answer.set_value(std::move(r)); });
        ASSERT_TRUE(answer.get_future().get());
        EXPECT_EQ(told, speaks ? 1 : 0);
    }
}

TEST_F(Speech, LiveGoesBeforeFilesAndAFileStopsBetweenWindows)
{
    // A long file first, then a short live take: the take's words come while the file is still
    // being read, and cancelling the file then stops it before its end.
    auto [audio, reference] = readings();
    std::vector<float> longFile;
    for (int i = 0; i < 4; ++i)
        longFile.insert(longFile.end(), audio.begin(), audio.end());
    std::mutex lock;
    std::vector<QString> order;
    std::promise<RecognitionResult> fileAnswer, liveAnswer;
    CancelToken cancelFile;
    engine->transcribeSamples(longFile, QStringLiteral("en_US"), cancelFile, [&](RecognitionResult r) {
        std::lock_guard guard(lock);
        order.push_back(QStringLiteral("file"));
        fileAnswer.set_value(std::move(r));
    });
    auto stream = engine->live(QStringLiteral("en_US"), {});
    stream->append(samples(librivoxClips()[1].file), 0.0);
    stream->finish([&](RecognitionResult r) {
        cancelFile.cancel();
        std::lock_guard guard(lock);
        order.push_back(QStringLiteral("live"));
        liveAnswer.set_value(std::move(r));
    });
    const auto live = liveAnswer.get_future().get();
    const auto file = fileAnswer.get_future().get();
    ASSERT_TRUE(live);
    EXPECT_LE(wordErrors(librivoxClips()[1].reference, live->text), 1);
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("live"), QStringLiteral("file")}));
    ASSERT_FALSE(file);
    EXPECT_TRUE(isTranscriberError(file.error(), TranscriberCode::cancelled));
}

TEST_F(Speech, RefusesWhatItCannotRead)
{
    auto r = file(librivoxClips()[1].file, QStringLiteral("ja_JP"));
    ASSERT_FALSE(r);
    EXPECT_TRUE(isTranscriberError(r.error(), TranscriberCode::unsupportedLocale));
    EXPECT_EQ(r.error().message, QStringLiteral("Transcription does not support the ja_JP locale."));

    r = file(QStringLiteral("/nonexistent/take.wav"));
    ASSERT_FALSE(r);
    EXPECT_TRUE(isTranscriberError(r.error(), TranscriberCode::audio));

    CancelToken cancel;
    cancel.cancel();
    r = file(librivoxClips()[0].file, QStringLiteral("en_US"), cancel);
    ASSERT_FALSE(r);
    EXPECT_TRUE(isTranscriberError(r.error(), TranscriberCode::cancelled));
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
    if (!r)
        EXPECT_TRUE(isTranscriberError(r.error(), TranscriberCode::cancelled));
    else
        EXPECT_LE(wordErrors(librivoxClips()[1].reference, r->text), 1);
}

namespace {

/// Links the prepared model's files into `dir`, all but `except`, which the caller writes.
void linkModel(const QString& dir, const QStringList& except)
{
    for (const QString& name : QDir(modelFolder()).entryList(QDir::Files)) {
        const bool linked =
            except.contains(name) || QFile::link(QFileInfo(modelFolder() + QLatin1Char('/') + name).canonicalFilePath(),
                                                 dir + QLatin1Char('/') + name);
        EXPECT_TRUE(linked) << name.toStdString();
    }
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size());
}

/// The prepared encoder as earlier versions of the program described it: in every layer the constant added to
/// the query for content holds `bias_v` and the one for position `bias_u`, and neither has a name of its own.
QByteArray withBiasesTheOtherWayRound(QString xml)
{
    static const QRegularExpression bias(QStringLiteral(
        R"re(<layer id="(\d+)" name="encoder\.layers\.(\d+)\.self_attn\.bias_([uv])"[^>]*>\s*<data [^>]*offset="(\d+)")re"));
    std::map<QString, std::map<QString, std::pair<QString, QString>>> layers; // layer → u/v → id, offset
    for (auto it = bias.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        layers[m.captured(2)][m.captured(3)] = {m.captured(1), m.captured(4)};
    }
    EXPECT_EQ(layers.size(), 24u);
    for (const auto& [layer, both] : layers) {
        for (const auto& [which, idAndOffset] : both) {
            const QString other =
                both.at(which == QLatin1String("u") ? QStringLiteral("v") : QStringLiteral("u")).second;
            const QString open = QStringLiteral("<layer id=\"") + idAndOffset.first + QLatin1Char('"');
            const auto at = xml.indexOf(open);
            const auto end = xml.indexOf(QLatin1String("</layer>"), at);
            QString element = xml.mid(at, end - at);
            element.replace(QRegularExpression(QStringLiteral("name=\"[^\"]*\"")),
                            QStringLiteral("name=\"Constant_") + idAndOffset.first + QLatin1Char('"'));
            element.replace(QStringLiteral("offset=\"") + idAndOffset.second + QLatin1Char('"'),
                            QStringLiteral("offset=\"") + other + QLatin1Char('"'));
            xml.replace(at, end - at, element);
        }
    }
    return xml.toUtf8();
}

/// The prepared encoder as this version describes it: a model of the earlier format is repaired as the program
/// would on reading it.
QByteArray currentEncoder()
{
    EXPECT_TRUE(ModelStore(modelFolder()).repair());
    EXPECT_TRUE(ModelStore(modelFolder()).ready());
    return fileBytes(modelFolder() + QStringLiteral("/encoder.xml"));
}

QByteArray manifestOfFormat(int format)
{
    auto manifest = QJsonDocument::fromJson(fileBytes(modelFolder() + QStringLiteral("/model.json"))).object();
    manifest[QStringLiteral("format")] = format;
    return QJsonDocument(manifest).toJson();
}

} // namespace

TEST(SpeechRepair, AModelOfTheEarlierFormatIsRepairedInPlaceWhenTheEngineFirstReads)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString encoder = dir.path() + QStringLiteral("/encoder.xml");
    const QByteArray current = currentEncoder();
    ASSERT_FALSE(current.isEmpty());
    linkModel(dir.path(), {QStringLiteral("encoder.xml"), QStringLiteral("model.json")});
    const QByteArray earlier = withBiasesTheOtherWayRound(QString::fromUtf8(current));
    ASSERT_NE(earlier, current);
    writeFile(encoder, earlier);
    writeFile(dir.path() + QStringLiteral("/model.json"), manifestOfFormat(2));
    ASSERT_FALSE(ModelStore(dir.path()).ready());
    ASSERT_TRUE(ModelStore(dir.path()).repairable());

    DeviceTranscriber engine({dir.path(), {}, 2, {}});
    EXPECT_EQ(engine.modelState(), SpeechModelState::ready); // nothing to download
    std::promise<RecognitionResult> answer;
    engine.transcribeFile(librivoxClips()[0].file, QStringLiteral("en_US"), {},
                          [&](RecognitionResult r) { answer.set_value(std::move(r)); });
    const auto heard = answer.get_future().get();
    ASSERT_TRUE(heard) << heard.error().message.toStdString();
    EXPECT_LE(wordErrors(librivoxClips()[0].reference, heard->text), 1) << heard->text.toStdString();
    EXPECT_TRUE(ModelStore(dir.path()).ready());
    EXPECT_EQ(fileBytes(encoder), current); // the biases each where the checkpoint has them
}

TEST(SpeechRepair, ARepairCutShortIsFinishedAndPreparingRepairsWithoutADownload)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString encoder = dir.path() + QStringLiteral("/encoder.xml");
    const QByteArray current = currentEncoder();
    linkModel(dir.path(), {QStringLiteral("encoder.xml"), QStringLiteral("model.json")});
    // Cut short after the encoder was replaced and before the manifest said so, with a half-written file beside.
    writeFile(encoder, current);
    writeFile(dir.path() + QStringLiteral("/.encoder.xml.4242-0.tmp"), current.left(1000));
    writeFile(dir.path() + QStringLiteral("/model.json"), manifestOfFormat(2));
    // Preparing repairs and downloads nothing: the hub's address here answers no one.
    qputenv("HF_ENDPOINT", "http://127.0.0.1:9");
    const auto prepared = ModelStore(dir.path()).prepare({}, CancelToken());
    qunsetenv("HF_ENDPOINT");
    ASSERT_TRUE(prepared) << prepared.error().message.toStdString();
    EXPECT_TRUE(ModelStore(dir.path()).ready());
    EXPECT_EQ(fileBytes(encoder), current); // not paired the other way round again

    // A network that is not the recogniser's encoder is refused, not rewritten.
    for (const QByteArray& other : {QByteArray("<net name=\"x\"><layers/><edges/></net>"), QByteArray("<net"),
                                    fileBytes(modelFolder() + QStringLiteral("/joint.xml"))})
        EXPECT_FALSE(ModelStore::pairAttentionBiases(other)) << other.left(40).toStdString();
}

namespace {

/// The prepared model with its encoder swapped for one that the runtime refuses to run on `shortest` feature
/// frames or fewer, as it refuses an index beyond its input: its one output frame is made of feature frame
/// number `shortest`.
QString modelRefusingShortAudio(const QTemporaryDir& dir, std::int64_t shortest)
{
    const QString to = dir.path() + QLatin1Char('/');
    linkModel(dir.path(), {QStringLiteral("encoder.xml"), QStringLiteral("encoder.bin")});
    // features [1, T, 128] → their frame `shortest`, five times over [1, 5, 128] → encoded [1, 640]
    static const char* network = R"(<?xml version="1.0"?>
<net name="encoder" version="11">
  <layers>
    <layer id="0" name="features" type="Parameter" version="opset1">
      <data shape="1,?,128" element_type="f32"/>
      <output><port id="0" precision="FP32" names="features"><dim>1</dim><dim>-1</dim><dim>128</dim></port></output>
    </layer>
    <layer id="1" name="at" type="Const" version="opset1">
      <data element_type="i64" shape="1,5,128" offset="0" size="5120"/>
      <output><port id="0" precision="I64"><dim>1</dim><dim>5</dim><dim>128</dim></port></output>
    </layer>
    <layer id="2" name="frame" type="GatherElements" version="opset6">
      <data axis="1"/>
      <input>
        <port id="0" precision="FP32"><dim>1</dim><dim>-1</dim><dim>128</dim></port>
        <port id="1" precision="I64"><dim>1</dim><dim>5</dim><dim>128</dim></port>
      </input>
      <output><port id="2" precision="FP32"><dim>1</dim><dim>5</dim><dim>128</dim></port></output>
    </layer>
    <layer id="3" name="shape" type="Const" version="opset1">
      <data element_type="i64" shape="2" offset="5120" size="16"/>
      <output><port id="0" precision="I64"><dim>2</dim></port></output>
    </layer>
    <layer id="4" name="flat" type="Reshape" version="opset1">
      <data special_zero="false"/>
      <input>
        <port id="0" precision="FP32"><dim>1</dim><dim>5</dim><dim>128</dim></port>
        <port id="1" precision="I64"><dim>2</dim></port>
      </input>
      <output><port id="2" precision="FP32" names="encoded"><dim>1</dim><dim>640</dim></port></output>
    </layer>
    <layer id="5" name="result" type="Result" version="opset1">
      <input><port id="0" precision="FP32"><dim>1</dim><dim>640</dim></port></input>
    </layer>
  </layers>
  <edges>
    <edge from-layer="0" from-port="0" to-layer="2" to-port="0"/>
    <edge from-layer="1" from-port="0" to-layer="2" to-port="1"/>
    <edge from-layer="2" from-port="2" to-layer="4" to-port="0"/>
    <edge from-layer="3" from-port="0" to-layer="4" to-port="1"/>
    <edge from-layer="4" from-port="2" to-layer="5" to-port="0"/>
  </edges>
</net>
)";
    std::vector<std::int64_t> constants(5 * 128, shortest);
    constants.insert(constants.end(), {1, 640});
    QFile xml(to + QStringLiteral("encoder.xml")), bin(to + QStringLiteral("encoder.bin"));
    EXPECT_TRUE(xml.open(QIODevice::WriteOnly) && xml.write(network) > 0);
    EXPECT_TRUE(bin.open(QIODevice::WriteOnly) &&
                bin.write(reinterpret_cast<const char*>(constants.data()),
                          static_cast<qint64>(constants.size() * sizeof(std::int64_t))) > 0);
    return dir.path();
}

/// A steady hiss, so that nothing of it is taken for a pause to shorten.
std::vector<float> hiss(std::size_t n)
{
    std::vector<float> out(n);
    std::uint32_t seed = 1;
    for (auto& s : out) {
        seed = seed * 1664525u + 1013904223u;
        s = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 0.02f;
    }
    return out;
}

} // namespace

TEST(SpeechRefused, AReadingTheRuntimeRefusesFailsItsTakeAndTheNextTakeIsRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 100 feature frames a second: the short takes (2 s, 2.5 s with the noise around the window) are refused,
    // the long one (6 s) is read.
    const QString folder = modelRefusingShortAudio(dir, 400);
    ASSERT_TRUE(ModelStore(folder).ready()) << QDir(folder).entryList().join(QLatin1Char(' ')).toStdString();
    const std::vector<float> shortAudio = hiss(2 * 16000), longAudio = hiss(6 * 16000);
    DeviceTranscriber engine({folder, {}, 2, [&](const Path&) -> Result<HeardAudio> {
                                  HeardAudio heard;
                                  heard.samples = shortAudio;
                                  heard.duration = 2.0;
                                  return heard;
                              }});
    ASSERT_TRUE(engine.load());
    auto live = [&](const std::vector<float>& audio) {
        auto stream = engine.live(QStringLiteral("en_US"), {});
        stream->append(audio, 0.0);
        std::promise<RecognitionResult> answer;
        stream->finish([&](RecognitionResult r) { answer.set_value(std::move(r)); });
        return answer.get_future().get();
    };

    const auto refused = live(shortAudio);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(isTranscriberError(refused.error(), TranscriberCode::engine));
    EXPECT_TRUE(refused.error().message.contains(QStringLiteral("GatherElements")))
        << refused.error().message.toStdString();

    std::promise<RecognitionResult> fileAnswer;
    engine.transcribeFile(QStringLiteral("take.wav"), QStringLiteral("en_US"), {},
                          [&](RecognitionResult r) { fileAnswer.set_value(std::move(r)); });
    const auto file = fileAnswer.get_future().get();
    ASSERT_FALSE(file);
    EXPECT_TRUE(isTranscriberError(file.error(), TranscriberCode::engine));

    const auto read = live(longAudio);
    if (!read)
        ADD_FAILURE() << read.error().message.toStdString();
}

TEST(SpeechWaiting, ALiveStreamCountsOnlyWhatTheWorkerHasNotTakenIn)
{
    // The worker is held by a long file's decoding: all the live audio waits. Once it is free it takes in what
    // came, and from then on takes in the audio as it comes, though its open window grows for many seconds.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = modelRefusingShortAudio(dir, 400);
    std::promise<void> decoding, release;
    std::shared_future<void> released = release.get_future().share();
    DeviceTranscriber engine({folder, {}, 2, [&](const Path&) -> Result<HeardAudio> {
                                  decoding.set_value();
                                  released.wait();
                                  return failure(transcriberError(TranscriberCode::audio, QStringLiteral("gone")));
                              }});
    ASSERT_TRUE(engine.load());
    std::promise<RecognitionResult> fileAnswer;
    engine.transcribeFile(QStringLiteral("long.m4a"), QStringLiteral("en_US"), {},
                          [&](RecognitionResult r) { fileAnswer.set_value(std::move(r)); });
    decoding.get_future().wait();

    auto stream = engine.live(QStringLiteral("en_US"), {});
    const std::vector<float> audio = hiss(20 * 16000);
    const std::size_t held = 3 * 16000;
    stream->append(std::span<const float>(audio).first(held), 0.0);
    EXPECT_EQ(stream->waiting(), static_cast<std::int64_t>(held));
    release.set_value();
    EXPECT_TRUE(test::waitUntil([&] { return stream->waiting() == 0; }));
    EXPECT_FALSE(fileAnswer.get_future().get());

    for (std::size_t at = held; at < audio.size(); at += 16000) {
        stream->append(std::span<const float>(audio).subspan(at, 16000), at / 16000.0);
        ASSERT_TRUE(test::waitUntil([&] { return stream->waiting() == 0; })) << at / 16000.0 << " s";
    }
    std::promise<RecognitionResult> answer;
    stream->finish([&](RecognitionResult r) { answer.set_value(std::move(r)); });
    answer.get_future().wait();
}
