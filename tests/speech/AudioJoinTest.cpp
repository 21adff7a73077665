/*
 * Joins numbered recording parts through DictationAudio, using real m4a files that the fixture
 * encodes into a temporary folder. The part() helper writes one readable stretch, dir.write() puts
 * bytes that are no audio under a chosen name, and join() runs the join while checking the folder
 * at the moment of the commit callback. The tests then compare the result with the names left on
 * disk, because those names decide what a later join does. The last test covers the name of the
 * joined file, which can come from meta.json and must stay inside the folder.
 */
#include "speech/AudioJoin.h"

#include "base/Files.h"
#include "linux/media/FfmpegAudioFiles.h"

#include "support/TempDir.h"

#include <QFile>

namespace tolva {
namespace {

using test::TempDir;

class AudioJoinTest : public ::testing::Test {
protected:
    /// A part of `seconds` of a low hum.
    void part(const QString& name, double seconds)
    {
        auto writer = files.createWriter(dir.file(name));
        ASSERT_TRUE(writer.has_value());
        std::vector<float> samples(size_t(seconds * AudioFiles::writerRate));
        // The sign flips after 48 samples, so a cycle takes 96; at 48000 samples a second that is
        // a 500 Hz square wave.
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = (i / 48) % 2 ? 0.2f : -0.2f;
        ASSERT_TRUE((*writer)->append(samples).has_value());
        ASSERT_TRUE((*writer)->finish().has_value());
    }
    [[nodiscard]] QStringList names() const
    {
        auto list = Files::list(dir.path()).value_or(QStringList{});
        list.sort();
        return list;
    }
    // Three outcomes come back: an error, a value holding an empty optional when there was nothing
    // to join, or a value holding the Joined details. The commits counter lets a test require
    // exactly one callback, or none.
    Result<std::optional<DictationAudio::Joined>> join(int* commits = nullptr,
                                                       const QString& audio = QStringLiteral("audio.m4a"))
    {
        // The stamp comes once the joined audio is there, and before the parts go.
        return DictationAudio::joinStretches(files, dir.path(), audio, [&](const DictationAudio::Joined& joined) {
            EXPECT_TRUE(QFile::exists(dir.file(audio)));
            // A single readable part is itself moved to the final name, so its old name is already
            // gone here; only with two or more must the parts still exist.
            for (const QString& part : joined.parts.size() > 1 ? joined.parts : QStringList())
                EXPECT_TRUE(QFile::exists(dir.file(part))) << part.toStdString();
            if (commits)
                ++*commits;
        });
    }

    TempDir dir;
    FfmpegAudioFiles files;
};

TEST_F(AudioJoinTest, NothingToJoinTouchesNothing)
{
    part(QStringLiteral("audio.m4a"), 0.5);
    // Part numbers start at 1 and are digits alone, so neither 0 nor 2b makes a part and both
    // files must survive.
    dir.write(QStringLiteral("audio-0.m4a"), "not a part");
    dir.write(QStringLiteral("audio-2b.m4a"), "not a part");
    auto joined = join();
    ASSERT_TRUE(joined.has_value());
    EXPECT_FALSE(joined->has_value());
    EXPECT_EQ(names(), (QStringList{"audio-0.m4a", "audio-2b.m4a", "audio.m4a"}));
}

TEST_F(AudioJoinTest, AFinishedJoinOnlyLosesItsLeftoverParts)
{
    part(QStringLiteral("audio.m4a"), 0.5);
    part(QStringLiteral("audio-1.m4a"), 0.5);
    // With audio.m4a in place the join counts as done, so this part is deleted as a leftover, not
    // set aside, even though it holds no audio.
    dir.write(QStringLiteral("audio-2.m4a"), "left over");
    auto joined = join();
    ASSERT_TRUE(joined.has_value());
    EXPECT_FALSE(joined->has_value());
    EXPECT_EQ(names(), QStringList{"audio.m4a"});
}

TEST_F(AudioJoinTest, PartsAreJoinedInNumberOrderWithTheirStarts)
{
    // Written out of order, and with a 10, because sorting by text would put audio-10 before
    // audio-2.
    part(QStringLiteral("audio-10.m4a"), 1.5);
    part(QStringLiteral("audio-2.m4a"), 1.0);
    part(QStringLiteral("audio-1.m4a"), 0.5);
    // A stale working file must neither stop the new join nor remain after it.
    dir.write(QStringLiteral("audio-joined.m4a"), "left from an interrupted join");
    int commits = 0;
    auto joined = join(&commits);
    ASSERT_TRUE(joined.has_value()) << joined.error().message.toStdString();
    ASSERT_TRUE(joined->has_value());
    const auto& j = **joined;
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(j.parts, (QStringList{"audio-1.m4a", "audio-2.m4a", "audio-10.m4a"}));
    // A part copied as recorded ends after its last whole encoder frame, up to 21 ms after its last sample.
    const double frame = 1024.0 / 48000;
    ASSERT_EQ(j.starts.size(), 3u);
    EXPECT_EQ(j.starts[0], 0.0);
    // Half a second is 24000 samples, or 23.4 frames of 1024, so the next part may start anywhere
    // from 0.5 to 0.5213 s. Centre and tolerance of half a frame each give exactly that range.
    EXPECT_NEAR(j.starts[1], 0.5 + frame / 2, frame / 2);
    EXPECT_NEAR(j.starts[2] - j.starts[1], 1.0 + frame / 2, frame / 2);
    // Nothing follows the last part, so its length is held to 1 ms with no allowance for a frame.
    EXPECT_NEAR(j.duration - j.starts[2], 1.5, 0.001);
    EXPECT_TRUE(j.setAside.isEmpty());
    EXPECT_EQ(names(), QStringList{"audio.m4a"});
    EXPECT_NEAR(files.info(dir.file(QStringLiteral("audio.m4a")))->duration, j.duration, 0.001);
}

TEST_F(AudioJoinTest, AJoinWhoseAudioCannotTakeItsNameIsNeverStamped)
{
    part(QStringLiteral("audio-1.m4a"), 0.5);
    part(QStringLiteral("audio-2.m4a"), 0.5);
    // The final name lies in a folder that is not there, so the last move fails.
    int commits = 0;
    auto joined = join(&commits, QStringLiteral("missing/audio.m4a"));
    // The parts must outlive the failure, or the recording would be lost with no joined file to
    // replace it.
    EXPECT_FALSE(joined.has_value());
    EXPECT_EQ(commits, 0);
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("audio-1.m4a"))));
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("audio-2.m4a"))));
}

TEST_F(AudioJoinTest, AnUnreadablePartIsSetAsideAndLeftOut)
{
    part(QStringLiteral("audio-1.m4a"), 0.5);
    dir.write(QStringLiteral("audio-2.m4a"), "");
    part(QStringLiteral("audio-3.m4a"), 0.7);
    auto joined = join();
    ASSERT_TRUE(joined.has_value() && joined->has_value());
    const auto& j = **joined;
    EXPECT_EQ(j.parts, (QStringList{"audio-1.m4a", "audio-3.m4a"}));
    EXPECT_EQ(j.setAside, QStringList{"audio-2.m4a"});
    // Two parts meet at one seam, so at most one frame is added to 0.5 + 0.7 s: the range is 1.2
    // to 1.2213 s.
    EXPECT_NEAR(j.duration, 1.2 + 512.0 / 48000, 512.0 / 48000);
    EXPECT_EQ(names(), (QStringList{"audio-2-unfinished.m4a", "audio.m4a"}));
}

TEST_F(AudioJoinTest, ATakenSetAsideNameKeepsBothFiles)
{
    // An earlier stretch 2 that failed was set aside already; the unreadable part 2 of now must not be
    // left under its part name, where a later tidy would take it for a leftover and delete it.
    part(QStringLiteral("audio-1.m4a"), 0.5);
    dir.write(QStringLiteral("audio-2.m4a"), "cut off again");
    dir.write(QStringLiteral("audio-2-unfinished.m4a"), "cut off before");
    part(QStringLiteral("audio-3.m4a"), 0.5);
    auto joined = join();
    ASSERT_TRUE(joined.has_value() && joined->has_value()) << joined.error().message.toStdString();
    // The result lists the part's old name, not the name it was moved to.
    EXPECT_EQ((*joined)->setAside, QStringList{"audio-2.m4a"});
    // In the sorted list the hyphen comes before the dot, which puts the -2 file first.
    EXPECT_EQ(names(), (QStringList{"audio-2-unfinished-2.m4a", "audio-2-unfinished.m4a", "audio.m4a"}));
    EXPECT_EQ(dir.read(QStringLiteral("audio-2-unfinished.m4a")), "cut off before");
    EXPECT_EQ(dir.read(QStringLiteral("audio-2-unfinished-2.m4a")), "cut off again");
}

TEST_F(AudioJoinTest, OneReadablePartIsMovedIntoPlaceAsItIs)
{
    part(QStringLiteral("audio-1.m4a"), 0.5);
    // Read before the join, since the move takes this name away; equal bytes afterwards show that
    // the sound was not encoded again.
    const QByteArray bytes = dir.read(QStringLiteral("audio-1.m4a"));
    dir.write(QStringLiteral("audio-2.m4a"), "cut off");
    auto joined = join();
    ASSERT_TRUE(joined.has_value() && joined->has_value());
    EXPECT_EQ((*joined)->parts, QStringList{"audio-1.m4a"});
    EXPECT_EQ((*joined)->starts, std::vector<double>{0.0});
    EXPECT_EQ(dir.read(QStringLiteral("audio.m4a")), bytes);
    EXPECT_EQ(names(), (QStringList{"audio-2-unfinished.m4a", "audio.m4a"}));
}

TEST_F(AudioJoinTest, NoReadablePartNamesThemAllAndChangesNothing)
{
    dir.write(QStringLiteral("audio-1.m4a"), "");
    dir.write(QStringLiteral("audio-2.m4a"), "garbage");
    int commits = 0;
    auto joined = join(&commits);
    ASSERT_FALSE(joined.has_value());
    EXPECT_EQ(joined.error().message, QStringLiteral("no stretch could be read (audio-1.m4a, audio-2.m4a)"));
    EXPECT_EQ(commits, 0);
    // Bad parts are set aside only when at least one other can be read; here both keep their
    // names.
    EXPECT_EQ(names(), (QStringList{"audio-1.m4a", "audio-2.m4a"}));
}

TEST_F(AudioJoinTest, TheAudioNameFromMetaStaysInsideTheFolder)
{
    EXPECT_EQ(DictationAudio::audioName(dir.path()), QStringLiteral("audio.m4a"));
    // Only a plain m4a file name is taken over. A path, another extension, a number or a document
    // that is no object falls back to audio.m4a.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"audioFile": "take.m4a"})", "take.m4a"},
        {R"({"audioFile": "../../elsewhere.m4a"})", "audio.m4a"},
        {R"({"audioFile": "/etc/passwd"})", "audio.m4a"},
        {R"({"audioFile": "notes.txt"})", "audio.m4a"},
        {R"({"audioFile": 7})", "audio.m4a"},
        {R"([1, 2])", "audio.m4a"},
    };
    for (const auto& [meta, name] : cases) {
        dir.write(QStringLiteral("meta.json"), meta);
        EXPECT_EQ(DictationAudio::audioName(dir.path()), QString::fromLatin1(name)) << meta;
    }
    // A name that would lead outside is not followed even when passed straight in.
    part(QStringLiteral("audio-1.m4a"), 0.3);
    part(QStringLiteral("audio-2.m4a"), 0.3);
    // The commit callback is left empty here, so the join must also work without one.
    auto joined = DictationAudio::joinStretches(files, dir.path(), QStringLiteral("../outside.m4a"), {});
    ASSERT_TRUE(joined.has_value() && joined->has_value());
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("audio.m4a"))));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("../outside.m4a"))));
}

} // namespace
} // namespace tolva
