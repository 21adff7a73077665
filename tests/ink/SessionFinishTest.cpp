/*
 * The first tests call the steps owners, bind and readingOrder on values in memory; the later ones
 * run SessionFinish::finish on a folder and look at the session.json and pictures it leaves. The
 * text recogniser and the video are replaced by classes that count calls or keep the times asked
 * for, which shows whether finish requested work or skipped it. Those counts add up over a test,
 * so where finish runs twice on one folder, an unchanged count means that nothing was done again.
 */
#include "ink/SessionFinish.h"
#include "base/Files.h"
#include "base/Json.h"
#include "ink/SessionMarks.h"
#include "platform/TextRecognizer.h"
#include "support/TempDir.h"

#include <QImage>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace tolva;

namespace {

// Keeps the order given, sorted or not. The text is read as Latin-1, so keep the literals to
// ASCII.
std::vector<Transcript::Word> words(std::initializer_list<std::tuple<double, double, const char*>> list)
{
    std::vector<Transcript::Word> out;
    for (auto [start, end, text] : list)
        out.push_back({start, end, QString::fromLatin1(text)});
    return out;
}

// Gives the same three lines for whatever picture it gets, deliberately listed against reading
// order. The boxes are fractions of the picture with y growing downwards, so "lower" at 0.6 lies
// beneath the two at 0.1.
class FixedText final : public TextRecognizer {
public:
    int calls = 0;
    Result<std::vector<RecognizedLine>> recognize(const QImage&) override
    {
        ++calls;
        return std::vector<RecognizedLine>{{QRectF(0, 0.6, 1, 0.2), QStringLiteral("lower")},
                                           {QRectF(0.5, 0.1, 0.5, 0.2), QStringLiteral("right")},
                                           {QRectF(0, 0.1, 0.5, 0.2), QStringLiteral("left")}};
    }
};

// Refuses each request, so a test using it learns from `calls` whether finish asked for a frame at
// all.
class CountingFrames final : public VideoFrames {
public:
    int calls = 0;
    Result<QImage> frame(const QString&, double, double) override
    {
        ++calls;
        return failure({QStringLiteral("test"), 1, QStringLiteral("no frames")});
    }
};

/// A screen video at half the recording's size: every frame is grey, and the times asked for are kept.
class HalfSizeFrames final : public VideoFrames {
public:
    std::vector<double> times;
    Result<QImage> frame(const QString&, double at, double tolerance) override
    {
        times.push_back(at);
        // Checked on each request: a frame may lie at most a tenth of a second from the time asked
        // for.
        EXPECT_DOUBLE_EQ(tolerance, 0.1);
        // Half of 1920 × 1080, the recording size in the test that uses this class. One flat
        // colour lets a pixel be compared exactly after cutting and saving.
        QImage image(960, 540, QImage::Format_RGB32);
        image.fill(QColor(90, 90, 90));
        return image;
    }
};

} // namespace

TEST(SessionFinish, WordsBelongToTheLatestMarkStartedByThem)
{
    // A word goes to the latest mark that had started when the word ended: "b" ends at 13, just as
    // the second mark starts, while "a" ends at 12.1 and stays with the first. A word spoken
    // before the first mark still counts if it starts no more than 1 s ahead: "lead" at 9.0 does,
    // "early" at 8.9 does not. "none" comes 2.6 s after the last mark's end, which is too late.
    const std::vector<std::pair<double, double>> marks{{10, 11}, {13, 14}};
    // Out of time order on purpose; the answers below follow the positions in this list.
    const auto w =
        words({{12.9, 13, "b"}, {12.0, 12.1, "a"}, {16.6, 16.7, "none"}, {8.9, 9, "early"}, {9.0, 9.1, "lead"}});
    const auto o = SessionFinish::owners(w, marks);
    EXPECT_EQ(o[0], std::optional<size_t>(1));
    EXPECT_EQ(o[1], std::optional<size_t>(0));
    EXPECT_EQ(o[2], std::nullopt);
    EXPECT_EQ(o[3], std::nullopt);
    EXPECT_EQ(o[4], std::optional<size_t>(0));
}

TEST(SessionFinish, BindsSaidAndSentenceAndStretchesTheEnd)
{
    std::vector<SessionAnnotation> marks(2);
    marks[0].t = {10, 12};
    marks[1].t = {13, 13.5};
    SessionFinish::bind(marks, words({{8, 8.5, "Well."},
                                      {9.7, 10, "look"},
                                      {11, 11.5, "here"},
                                      {13.2, 13.8, "and"},
                                      {14.4, 14.5, "there."},
                                      {20, 20.5, "Later."}}));
    // "Well." starts 2 s before the mark and is left out; "look" ends exactly as the mark starts
    // and is taken.
    EXPECT_EQ(marks[0].said, QStringLiteral("look here"));
    EXPECT_EQ(marks[1].said, QStringLiteral("and there."));
    // The sentence runs from after "Well." to the next full stop, so it covers words of both marks
    // and they share it.
    EXPECT_EQ(marks[0].sentence, QStringLiteral("look here and there."));
    EXPECT_EQ(marks[1].sentence, marks[0].sentence);
    // The mark was drawn until 13.5, but its last word ends at 14.5, and the end moves there.
    EXPECT_EQ(marks[1].t[1], 14.5);
    // With no words at all, both strings stay empty.
    std::vector<SessionAnnotation> alone(1);
    SessionFinish::bind(alone, {});
    EXPECT_EQ(alone[0].sentence, QString());
    EXPECT_EQ(alone[0].said, QString());
}

TEST(SessionFinish, ReadsLinesTopToBottomThenLeftToRight)
{
    FixedText text;
    std::vector<std::pair<QRectF, QString>> items;
    const auto lines = text.recognize({});
    for (const auto& line : *lines)
        items.emplace_back(line.box, line.text);
    // Two boxes at the same height form a row read from the left; the lines are joined with
    // newlines.
    EXPECT_EQ(SessionFinish::readingOrder(items), QStringLiteral("left\nright\nlower"));
}

TEST(SessionFinish, KeepsMarksItCannotReadAndRecognisesTextOnce)
{
    // Another recorder's file: a mark with one time, a whole one, and one whose size is not two numbers.
    test::TempDir dir;
    // The second mark has a size of its own, so its clean picture can be read although the
    // recording's size is 0. Its crop path leads out of the folder, which must not stop the
    // reading.
    dir.write(QStringLiteral("session.json"), R"({"version":1,"app":"Other","transcript":"transcript.json",
        "recording":{"video":"video.mp4","duration":3,"width":0,"height":0,"startedAt":"x"},
        "annotations":[
          {"id":"a01","t":[1],"stroke":"freehand","color":"#FF0000","bbox":[1,2,3,4],"said":"","app":"","window":"",
           "crop":"annotations/a01.png","clean":"annotations/a01-clean.png","strokes":1,"theirs":"kept"},
          {"id":"a02","t":[1,2],"stroke":"freehand","color":"#FF0000","bbox":[10,10,50,50],"said":"","app":"",
           "window":"","crop":"../../a02.png","clean":"annotations/a02-clean.png","strokes":1,"size":[400,400]},
          {"id":"a03","t":[2,3],"stroke":"freehand","color":"#FF0000","bbox":[10,10,50,50],"said":"","app":"",
           "window":"","crop":"annotations/a03.png","clean":"annotations/a03-clean.png","strokes":1,"size":[400]}]})");
    // The file exists, so its absence cannot be what keeps the frame count at 0 below.
    dir.write(QStringLiteral("video.mp4"), "not really");
    QImage clean(360, 360, QImage::Format_RGB32);
    clean.fill(Qt::white);
    (void)dir.makeFolder(QStringLiteral("annotations"));
    ASSERT_TRUE(clean.save(dir.file(QStringLiteral("annotations/a02-clean.png"))));
    // Another program's FIFO in place of a picture is passed over; opened as a plain file, it would hold the finishing.
    ASSERT_EQ(::mkfifo(qPrintable(dir.file(QStringLiteral("annotations/a03-clean.png"))), 0600), 0);
    FixedText text;
    CountingFrames video;
    ASSERT_TRUE(SessionFinish::finish(dir.path(), text, &video));
    EXPECT_EQ(video.calls, 0) << "a recording of size 0 gives no crops";

    // Read as plain JSON so that keys the program does not know, such as "theirs", can be checked
    // as well.
    const auto written = Json::readObject(SessionManifest::url(dir.path()));
    ASSERT_TRUE(written);
    const QJsonArray marks = written->value("annotations").toArray();
    ASSERT_EQ(marks.size(), 3);
    const QJsonObject first = marks[0].toObject();
    EXPECT_EQ(first.value("id"), "a01");
    // The single time is written back as it was, not padded to a pair.
    EXPECT_EQ(first.value("t"), QJsonArray{1});
    EXPECT_EQ(first.value("theirs"), "kept");
    EXPECT_EQ(marks[1].toObject().value("text"), "left\nright\nlower");
    // The odd size falls back to the recording's, whose size of 0 leaves nothing to read; the key stays.
    EXPECT_EQ(marks[2].toObject().value("id"), "a03");
    EXPECT_EQ(marks[2].toObject().value("text"), "");
    EXPECT_EQ(marks[2].toObject().value("size"), QJsonArray{400});

    ASSERT_TRUE(SessionFinish::finish(dir.path(), text, &video));
    // One call over both runs, for the second mark: the second run finds its text already in
    // place.
    EXPECT_EQ(text.calls, 1);
    EXPECT_EQ(*Json::readObject(SessionManifest::url(dir.path())), *written) << "finishing again changes nothing";
    EXPECT_FALSE(SessionFinish::finish(dir.file(QStringLiteral("missing")), text, &video));
}

TEST(SessionFinish, FinishingBindsTheTranscriptsWordsToTheMarks)
{
    // The mark starts at 1.01. "check" starts 0.62 s ahead of it and is taken; "Please" starts
    // 1.01 s ahead, just over the 1 s allowed, and appears in the sentence but not in `said`.
    test::TempDir dir;
    dir.write(QStringLiteral("session.json"), R"({"version":1,"app":"Tolva","transcript":"transcript.json",
        "recording":{"video":"","duration":3,"width":1920,"height":1080,"startedAt":"x"},
        "annotations":[{"id":"a01","t":[1.01,2.23],"stroke":"freehand","color":"#0A84FF","bbox":[43,102,347,99],
          "said":"","text":"QUARTERLY","app":"","window":"","crop":"annotations/a01.png",
          "clean":"annotations/a01-clean.png","strokes":1}]})");
    dir.write(QStringLiteral("transcript.json"), R"({"version":1,"engine":"e","locale":"en_US","duration":3,
        "text":"Please check the budget.","segments":[{"start":0,"end":1.4,"text":"Please check the budget."}],
        "words":[{"start":0,"end":0.39,"text":"Please"},{"start":0.39,"end":0.7,"text":"check"},
                 {"start":0.71,"end":0.95,"text":"the"},{"start":0.95,"end":1.35,"text":"budget."}]})");
    FixedText text;
    // No video source is given; finish must accept null and still bind the words.
    ASSERT_TRUE(SessionFinish::finish(dir.path(), text, nullptr));
    const auto session = SessionManifest::read(dir.path());
    ASSERT_TRUE(session);
    ASSERT_EQ(session->annotations.size(), 1u);
    EXPECT_EQ(session->annotations[0].said, QStringLiteral("check the budget."));
    EXPECT_EQ(session->annotations[0].sentence, QStringLiteral("Please check the budget."));
    EXPECT_EQ(text.calls, 0) << "the mark had its text";
}

TEST(SessionFinish, AVideoNamedOutsideTheFolderIsNeverRead)
{
    test::TempDir dir;
    dir.write(QStringLiteral("elsewhere.mp4"), "a video of someone else's");
    // The session sits one folder down, so "../elsewhere.mp4" names a file that really exists. The
    // path alone must rule it out, and finish still succeeds.
    dir.write(QStringLiteral("take/session.json"), R"({"version":1,"app":"Other","transcript":"transcript.json",
        "recording":{"video":"../elsewhere.mp4","duration":3,"width":640,"height":480,"startedAt":"x"},
        "annotations":[{"id":"a01","t":[1,2],"stroke":"freehand","color":"#FF0000","bbox":[10,10,50,50],"said":"",
          "app":"","window":"","crop":"annotations/a01.png","clean":"annotations/a01-clean.png","strokes":1}]})");
    FixedText text;
    CountingFrames video;
    ASSERT_TRUE(SessionFinish::finish(dir.file(QStringLiteral("take")), text, &video));
    EXPECT_EQ(video.calls, 0);
}

TEST(SessionFinish, CropsAreCutFromTheVideoJustBeforeAndAfterTheMark)
{
    // A mark from 10.0 to 12.0 s in a video of 12.1 s: the clean image at 9.85 s, the inked one at 12.05 s,
    // where 12.2 s would be past the video's end.
    test::TempDir dir;
    dir.write(QStringLiteral("session.json"), R"({"version":1,"app":"Other","transcript":"transcript.json",
        "recording":{"video":"video.mp4","duration":12.1,"width":1920,"height":1080,"startedAt":"x"},
        "annotations":[{"id":"a01","t":[10,12],"stroke":"freehand","color":"#FF0000","bbox":[800,400,200,100],
           "said":"","text":"kept","app":"","window":"","crop":"annotations/a01.png",
           "clean":"annotations/a01-clean.png","strokes":1}]})");
    dir.write(QStringLiteral("video.mp4"), "frames come from the stand-in");
    FixedText text;
    HalfSizeFrames video;
    ASSERT_TRUE(SessionFinish::finish(dir.path(), text, &video));
    // The clean image is asked for first, then the inked one. The second time is 0.05 s short of
    // the video's end.
    ASSERT_EQ(video.times.size(), 2u);
    EXPECT_NEAR(video.times[0], 9.85, 1e-9);
    EXPECT_NEAR(video.times[1], 12.05, 1e-9);
    // The region (the box grown to at least 360 square) is cut at the frame's scale.
    const auto region = SessionMarks::cropRegion({800, 400, 200, 100}, 1920, 1080, SessionMarks::Clip::no);
    for (const char* name : {"annotations/a01.png", "annotations/a01-clean.png"}) {
        QImage crop;
        ASSERT_TRUE(crop.load(dir.file(QString::fromLatin1(name)))) << name;
        EXPECT_EQ(crop.width(), qRound(region.width / 2)) << name;
        EXPECT_EQ(crop.height(), qRound(region.height / 2)) << name;
        EXPECT_EQ(QColor(crop.pixel(crop.width() / 2, crop.height() / 2)), QColor(90, 90, 90)) << name;
    }
    // Images already there are never cut again.
    ASSERT_TRUE(SessionFinish::finish(dir.path(), text, &video));
    EXPECT_EQ(video.times.size(), 2u);
}
