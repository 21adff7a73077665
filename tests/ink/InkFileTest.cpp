/*
 * Checks the ink list's JSON form and the two operations that depend on its strokes: finding the
 * highest serial and sorting. Files are built from one helper stroke that varies in start time and
 * still name. Decoding is all or nothing, so a result is either the whole file or empty.
 */
#include "ink/InkFile.h"

#include <gtest/gtest.h>

using namespace tolva;

namespace {

InkFile::Stroke stroke(double start, const char* still)
{
    InkFile::Stroke s;
    s.points = {{1, 2}, {3.5, 4}};
    s.width = 6;
    s.color = QStringLiteral("#0A84FF");
    s.start = start;
    s.end = start + 1;
    s.still = QString::fromLatin1(still);
    // Cutting the four characters of ".jpg" turns frames/s001.jpg into frames/s001-clean.jpg.
    s.clean = s.still.chopped(4) + QStringLiteral("-clean.jpg");
    return s;
}

} // namespace

TEST(InkFile, RoundTripsWithOptionalFieldsLeftOutWhenEmpty)
{
    InkFile file;
    file.display = {0, 0, 1920, 1080};
    file.pixels = {1920, 1080};
    file.strokes = {stroke(1, "frames/s001.jpg"), stroke(2, "frames/s002.jpg")};
    // The first stroke has the optional fields and the second lacks them, so one round trip covers
    // both.
    file.strokes[0].display = std::array<double, 4>{0, 0, 1920, 1080};
    file.strokes[0].pixels = std::array<int64_t, 2>{1920, 1080};
    file.strokes[0].windowRect = std::array<int64_t, 4>{10, 20, 300, 400};
    const QByteArray bytes = file.encode();
    EXPECT_FALSE(bytes.contains("null"));
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_EQ(InkFile::decode(bytes), file);
}

TEST(InkFile, OneBadStrokeSpoilsTheFile)
{
    // Empty lists are accepted, but a missing "pixels" key is not, nor is a stroke with nothing
    // but points.
    EXPECT_TRUE(InkFile::decode(R"({"display":[],"pixels":[],"strokes":[]})"));
    EXPECT_FALSE(InkFile::decode(R"({"display":[],"pixels":[],"strokes":[{"points":[[1,2]]}]})"));
    EXPECT_FALSE(InkFile::decode(R"({"display":[],"strokes":[]})"));
    EXPECT_FALSE(InkFile::decode("not json"));
}

TEST(InkFile, SerialsComeFromStillNamesThatFitThePattern)
{
    InkFile file;
    // 99 would win if the letter before the digits were ignored. The third name has a letter among
    // its digits and the fourth lacks the folder, which leaves 12.
    file.strokes = {stroke(1, "frames/s012.jpg"), stroke(2, "frames/x099.jpg"), stroke(3, "frames/s1x.jpg"),
                    stroke(4, "s007.jpg")};
    EXPECT_EQ(file.highestSerial(), 12);
    EXPECT_EQ(InkFile{}.highestSerial(), 0);
}

TEST(InkFile, SortsByStartKeepingTheOrderOfEqualStarts)
{
    InkFile file;
    // Two strokes start at 5, and s001 must stay ahead of s003, which an unstable sort would not
    // promise.
    file.strokes = {stroke(5, "frames/s001.jpg"), stroke(2, "frames/s002.jpg"), stroke(5, "frames/s003.jpg")};
    file.sortStrokes();
    EXPECT_EQ(file.strokes[0].still, QStringLiteral("frames/s002.jpg"));
    EXPECT_EQ(file.strokes[1].still, QStringLiteral("frames/s001.jpg"));
    EXPECT_EQ(file.strokes[2].still, QStringLiteral("frames/s003.jpg"));
}
