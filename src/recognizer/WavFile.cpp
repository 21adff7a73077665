/*
 * Walks the chunks of a WAVE file, remembering its format and where its samples lie, then averages
 * the channels into one and brings the rate to 16 kHz. Format and samples are judged only after
 * the walk, so their chunks may come in either order. Unknown chunks are skipped, and a file that
 * does not fit is refused with its path in the message.
 */
#include "WavFile.h"

#include "base/Files.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tolva::recognizer {

namespace {

constexpr std::uint32_t lowestRate = 8000;
constexpr std::uint32_t highestRate = 192000;

// Builds the value byte by byte, so neither alignment nor the host's byte order matters: 80 3E 00
// 00 gives 16000. The unsigned cast keeps bytes from 0x80 up from being sign-extended.
std::uint32_t le32(const char* p)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

std::uint16_t le16(const char* p)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}

} // namespace

Result<std::vector<float>> WavFile::read(const QString& path)
{
    auto fail = [&](const QString& why) -> Result<std::vector<float>> {
        return failure(Error::plain(path + QStringLiteral(": ") + why));
    };
    const auto read = Files::read(path, 1LL << 31);
    if (!read)
        return failure(read.error());
    const QByteArray& bytes = *read;
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return fail(QStringLiteral("not a WAVE file"));
    int format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    const char* data = nullptr;
    qsizetype dataSize = 0;
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const char* chunk = bytes.constData() + at;
        const qsizetype size = le32(chunk + 4);
        const qsizetype body = at + 8;
        // Checked before the body is touched, so the format fields and samples read later lie
        // within `bytes`.
        if (size > bytes.size() - body)
            return fail(QStringLiteral("a chunk runs past the end"));
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            format = le16(chunk + 8);
            channels = le16(chunk + 10);
            rate = le32(chunk + 12);
            bits = le16(chunk + 22);
            if (format == 0xFFFE && size >= 40) // extensible: the sub-format's first two bytes
                format = le16(chunk + 8 + 24);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Points into `bytes` without copying; with several such chunks the last one counts.
            data = chunk + 8;
            dataSize = size;
        }
        // Chunks are padded to an even length: a body of 5 bytes takes up 6.
        at = body + size + (size & 1);
    }
    const bool pcm16 = format == 1 && bits == 16;
    const bool float32 = format == 3 && bits == 32;
    if (!data || channels < 1 || !(pcm16 || float32))
        return fail(QStringLiteral("only 16-bit or float PCM is read"));
    // A rate far below speech's would turn each sample of the file into thousands.
    if (rate < lowestRate || rate > highestRate)
        return fail(QStringLiteral("only rates from 8 to 192 kHz are read"));

    const int width = bits / 8;
    // The checks above leave neither factor zero. A partial frame at the end is dropped: 10 bytes
    // of 16-bit stereo make 2 frames.
    const qsizetype frames = dataSize / (width * channels);
    std::vector<float> mono(static_cast<std::size_t>(frames));
    for (qsizetype f = 0; f < frames; ++f) {
        double sum = 0.0;
        for (int c = 0; c < channels; ++c) {
            const char* p = data + (f * channels + c) * width;
            if (pcm16) {
                // Maps -32768 to exactly -1.0 and 32767 to just under 1.0. Float samples are taken
                // as they are, without clamping.
                sum += static_cast<std::int16_t>(le16(p)) / 32768.0;
            } else {
                float v;
                // Copied rather than cast, as a chunk's position need not be aligned for a float.
                std::memcpy(&v, p, 4);
                sum += v;
            }
        }
        mono[static_cast<std::size_t>(f)] = static_cast<float>(sum / channels);
    }
    if (rate == 16000)
        return mono;
    // Input samples per output sample: 3.0 for 48 kHz, 0.5 for 8 kHz. Rounding the count down
    // keeps each position inside `mono`.
    const double ratio = rate / 16000.0;
    const auto count = static_cast<std::size_t>(std::floor(frames / ratio));
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double at = i * ratio;
        const auto k = static_cast<std::size_t>(at);
        const double frac = at - k;
        // Past the last sample there is nothing to blend with, so it is repeated: two samples at 8
        // kHz give four, the last at position 1.5 taking `mono[1]` for both sides.
        const float next = k + 1 < mono.size() ? mono[k + 1] : mono[k];
        out[i] = static_cast<float>(mono[k] * (1.0 - frac) + next * frac);
    }
    return out;
}

} // namespace tolva::recognizer
