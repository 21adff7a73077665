/*
 * Locates the prepared speech model, builds one long hesitant recording out of short clips, and
 * writes samples to disk as a playable WAVE file. Each clip is first recognized alone, because the
 * word times in that answer decide where the silence is cut in. A clip that cannot be read or
 * recognized ends the work with an empty take, which is the only sign of failure.
 */
#include "SpeechSupport.h"

#include "WordErrors.h"

#include "base/Paths.h"

#include <QFile>
#include <QtEndian>

#include <future>

#include <pwd.h>
#include <unistd.h>

namespace tolva::speechtest {

QString modelFolder()
{
    if (const QString set = qEnvironmentVariable("TOLVA_SPEECH_MODEL"); !set.isEmpty())
        return set;
    // The tests run with a home of their own; the model is in the account's real one, unless the test
    // desktop linked it into its home and left that in place.
    if (!qEnvironmentVariableIsEmpty("TOLVA_KEEP_HOME"))
        return Paths::join(Paths::dataHome(), QStringLiteral("Tolva/Speech"));
    // The password database gives the account's home whatever HOME says.
    const passwd* account = getpwuid(getuid());
    const QString home = account ? QString::fromLocal8Bit(account->pw_dir) : QString();
    return Paths::join(home, QStringLiteral(".local/share/Tolva/Speech"));
}

Take hesitantTake(Transcriber& engine, AudioFiles& files, double seconds)
{
    Take take;
    for (const auto& c : recognizer::clips::librivoxClips()) {
        auto heard = files.readForRecognition(c.file);
        if (!heard)
            return {};
        // The callback refers to this promise by reference, so the wait below must end before the
        // iteration does. It blocks this thread; an answer delivered through this thread's event
        // loop would never arrive.
        std::promise<RecognitionResult> answer;
        engine.transcribeSamples(heard->samples, QStringLiteral("en_US"), {},
                                 [&](RecognitionResult r) { answer.set_value(std::move(r)); });
        const auto alone = answer.get_future().get();
        if (!alone)
            return {};
        const auto paused = withHesitation(heard->samples, alone->words, seconds);
        take.samples.insert(take.samples.end(), paused.begin(), paused.end());
        take.samples.resize(take.samples.size() + 8000, 0.0f);
        take.reference += c.reference + QLatin1Char(' ');
    }
    return take;
}

bool writeWave(const QString& path, const std::vector<float>& samples)
{
    QByteArray data;
    data.reserve(qsizetype(samples.size() * 2));
    for (const float s : samples) {
        // Clamping first keeps the product within 16 bits: 1.5 becomes 1.0 and then 32767.
        const auto v = static_cast<qint16>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
        char le[2];
        qToLittleEndian(v, le);
        data.append(le, 2);
    }
    QByteArray header;
    auto u32 = [&](quint32 v) {
        char le[4];
        qToLittleEndian(v, le);
        header.append(le, 4);
    };
    auto u16 = [&](quint16 v) {
        char le[2];
        qToLittleEndian(v, le);
        header.append(le, 2);
    };
    header.append("RIFF", 4);
    // The RIFF size counts what follows this field: 36 more header bytes and the data, so 32000
    // bytes of samples give 32036.
    u32(quint32(36 + data.size()));
    header.append("WAVEfmt ", 8);
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(16000);
    // Bytes per second: 16000 samples of 2 bytes each.
    u32(32000);
    u16(2);
    u16(16);
    header.append("data", 4);
    u32(quint32(data.size()));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(header) == header.size() && f.write(data) == data.size();
}

} // namespace tolva::speechtest
