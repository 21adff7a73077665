#include "recognizer/SafeTensors.h"
#include "recognizer/WavFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tolva;
using namespace tolva::recognizer;

namespace {

QByteArray le32(quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); }
QByteArray le16(quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); }

/// A mono 16-bit wave of `frames` samples of a quarter of full scale, which says it runs at `rate`.
QByteArray wave(quint32 rate, int frames)
{
    QByteArray data;
    for (int i = 0; i < frames; ++i)
        data += le16(8192);
    return "RIFF" + le32(36 + quint32(data.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(rate) +
           le32(rate * 2) + le16(2) + le16(16) + "data" + le32(quint32(data.size())) + data;
}

TEST(WavFile, RatesOutsideThoseOfRecordingsAreRefused)
{
    test::TempDir dir;
    struct Case {
        quint32 rate;
        size_t samples; // at 16 kHz; 0 when refused
    };
    // One rate in a thousand would ask for sixteen thousand samples for each one the file holds.
    for (const Case& c : {Case{16000, 1600}, Case{8000, 3200}, Case{48000, 533}, Case{192000, 133}, Case{1, 0},
                          Case{0, 0}, Case{7999, 0}, Case{192001, 0}, Case{0xFFFFFFFF, 0}}) {
        const auto read = WavFile::read(dir.write(QStringLiteral("take.wav"), wave(c.rate, 1600)));
        ASSERT_EQ(read.has_value(), c.samples > 0) << c.rate;
        if (read) {
            EXPECT_EQ(read->size(), c.samples) << c.rate;
        }
    }
}

/// A tensor file of one F32 tensor `w` of `shape`, whose data are `bytes` bytes long.
QByteArray tensors(const QByteArray& shape, int bytes)
{
    const QByteArray header =
        R"({"w":{"dtype":"F32","shape":)" + shape + R"(,"data_offsets":[0,)" + QByteArray::number(bytes) + "]}}";
    QByteArray file(8, '\0');
    const quint64 size = quint64(header.size());
    std::memcpy(file.data(), &size, 8);
    return file + header + QByteArray(bytes, '\0');
}

TEST(SafeTensors, AShapeMustFitTheBytesItClaims)
{
    test::TempDir dir;
    struct Case {
        const char* name;
        QByteArray shape;
        int bytes;
        bool opens;
    };
    // 2^40 by 2^24 elements overflow the count to nothing, which matched a tensor of no bytes.
    const Case cases[] = {
        {"two by three", "[2,3]", 24, true},
        {"empty", "[0,1099511627776]", 0, true},
        {"a count that overflows", "[1099511627776,16777216]", 0, false},
        {"a count that overflows past the sign", "[1099511627776,8388608]", 0, false},
        {"more elements than bytes", "[1099511627776,2]", 16, false},
        {"a wrong size", "[2,3]", 20, false},
    };
    for (const Case& c : cases) {
        auto opened = SafeTensors::open(dir.write(QStringLiteral("model.safetensors"), tensors(c.shape, c.bytes)));
        ASSERT_EQ(opened.has_value(), c.opens) << c.name;
        if (opened) {
            const TensorView* w = opened->find("w");
            ASSERT_NE(w, nullptr) << c.name;
            EXPECT_EQ(size_t(w->elements()) * 4, w->bytes.size()) << c.name;
        }
    }
}

} // namespace
