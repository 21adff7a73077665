/*
 * Makes spoken WAV clips with command-line programs, evens out their loudness and plays them. The
 * two writers and the player pass on what run answers. The levelling step starts no program: it
 * reads a finished clip whole, changes its samples in memory and writes the file back, so it comes
 * after a writer and before playing.
 */
#include "support/Speaking.h"

#include "base/Files.h"
#include "support/Person.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace tolva::test {
namespace {

QString escapedForMarkup(QString text)
{
    // The ampersand goes first; otherwise the "&" of a fresh "&lt;" would be escaped again into
    // "&amp;lt;".
    return text.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"));
}

} // namespace

bool writeSpokenClip(const Path& clip, const QString& sentence, int wordsPerMinute)
{
    const QString markup = escapedForMarkup(sentence) + QStringLiteral("<break time=\"1000ms\"/>");
    return run(QStringLiteral("espeak-ng"),
               {QStringLiteral("-m"), QStringLiteral("-s"), QString::number(wordsPerMinute), QStringLiteral("-w"), clip,
                markup},
               nullptr, std::chrono::seconds(30));
}

bool writeVoiceClip(const Path& clip, const QString& sentence, const QString& voice)
{
    // The voice goes to a file beside the clip, and sox then adds no silence before it and one
    // second after.
    const Path bare = clip + QStringLiteral(".bare.wav");
    return run(QStringLiteral("flite"),
               {QStringLiteral("-voice"), voice, QStringLiteral("-t"), sentence, QStringLiteral("-o"), bare}) &&
           run(QStringLiteral("sox"), {bare, clip, QStringLiteral("pad"), QStringLiteral("0"), QStringLiteral("1")});
}

bool say(const Path& clip) { return run(QStringLiteral("paplay"), {QStringLiteral("--device=speaker"), clip}); }

bool holdLevel(const Path& clip, double db)
{
    auto bytes = Files::read(clip);
    if (!bytes)
        return false;
    // Below 28 covers both a missing chunk (-1) and a header too short for the sample rate, read
    // from bytes 24 to 27.
    const qsizetype data = bytes->indexOf("data");
    if (data < 28)
        return false;
    const qsizetype start = data + 8;
    std::vector<qint16> samples(static_cast<std::size_t>((bytes->size() - start) / 2));
    std::memcpy(samples.data(), bytes->constData() + start, samples.size() * 2);
    // The speech ends where the last run of digital silence begins: that stays silent.
    std::size_t end = samples.size();
    while (end > 0 && samples[end - 1] == 0)
        --end;
    // Faint noise fills the gaps, and the level of each moment, followed over 5 ms, is brought to the target.
    const double target = std::pow(10.0, db / 20.0);
    quint32 rate = 0;
    std::memcpy(&rate, bytes->constData() + 24, sizeof rate);
    const double follow = std::exp(-1.0 / (0.005 * std::max<quint32>(rate, 8000)));
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 3e-4);
    double power = 0;
    for (std::size_t i = 0; i < end; ++i) {
        const double v = samples[i] / 32768.0 + noise(random);
        // The power starts at zero, so the first samples come out loud and the clamp catches them:
        // at 22050 Hz and -20 dB the first is lifted to about 1.05 and held at 1.
        power = follow * power + (1 - follow) * v * v;
        const double held = std::clamp(v / (std::sqrt(power) + 1e-9) * target, -1.0, 1.0);
        samples[i] = static_cast<qint16>(std::lround(held * 32767));
    }
    std::memcpy(bytes->data() + start, samples.data(), samples.size() * 2);
    return static_cast<bool>(Files::writeAtomically(clip, *bytes));
}

} // namespace tolva::test
