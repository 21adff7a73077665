#include "library/KeepAudio.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/Time.h"
#include "linux/trash/FreedesktopTrash.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace tolva;

namespace {

class KeepAudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log::setPath(dir.file("Tolva.log"));
        KeepAudio::setDiscard([this](const Path& file) -> Result<void> {
            // The name is noted before the failure is decided, so the list shows attempts and not
            // only successes.
            trashed << Paths::lastComponent(file);
            if (failTrash)
                return failure(Error::plain("the Trash is full"));
            return Files::remove(file);
        });
    }
    void TearDown() override
    {
        // Flushed before the path goes back, so that this test's lines land in its own log.
        Log::flush();
        Log::setPath(Paths::logFile());
    }

    /// A finished dictation, as the controller leaves one.
    Path capture(const QString& name, QJsonObject changes = {}, bool withTranscript = true)
    {
        // As it stands, this capture meets every condition for losing its audio under the never
        // setting. Tests change single keys to see which of them protects it.
        QJsonObject meta{{"kind", "dictation"},
                         {"sessionReady", true},
                         {"transcript", "done"},
                         {"audioFile", "audio.m4a"},
                         {"startedAt", Time::iso8601(now.addDays(-1))}};
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            if (it.value().isNull()) // null leaves the key out
                meta.remove(it.key());
            else
                meta.insert(it.key(), it.value());
        }
        dir.write(name + "/meta.json", *Json::write(meta, Json::Form::pretty));
        dir.write(name + "/audio.m4a", "aac");
        if (withTranscript)
            dir.write(name + "/transcript.json", "{}");
        return dir.file(name);
    }
    // Expects a meta.json that can be parsed; the result is dereferenced without a check.
    QJsonObject meta(const QString& name) const { return *Json::parseObject(dir.read(name + "/meta.json")); }
    QString log() const
    {
        // The log has to be flushed before the file is read, or the newest lines could still be
        // missing from it.
        Log::flush();
        return QString::fromUtf8(dir.read("Tolva.log"));
    }

    test::TempDir dir;
    QDateTime now = QDateTime::currentDateTimeUtc();
    QStringList trashed;
    bool failTrash = false;
};

} // namespace

TEST_F(KeepAudioTest, NeverRemovesFinishedAudioAndStampsIt)
{
    capture("a.tolva");
    // The capture is only a day old, and under this setting its age does not matter.
    KeepAudio::sweep(dir.path(), KeepAudio::Setting::never, now);
    EXPECT_FALSE(Files::exists(dir.file("a.tolva/audio.m4a")));
    EXPECT_EQ(meta("a.tolva").value("audio").toString(), QString("removed"));
    EXPECT_TRUE(log().contains("keep audio: never — 1 capture lost their audio\n"));
}

TEST_F(KeepAudioTest, ThirtyDaysCountsFromTheStart)
{
    // One hour short of 30 days, 2,588,400 seconds, is still young. Exactly 30 days, 2,592,000
    // seconds, is already due. A start in the future is not due.
    capture("young.tolva", {{"startedAt", Time::iso8601(now.addSecs(-(30 * 86400 - 3600)))}});
    capture("due.tolva", {{"startedAt", Time::iso8601(now.addSecs(-30 * 86400))}});
    capture("future.tolva", {{"startedAt", Time::iso8601(now.addDays(40))}});
    KeepAudio::sweep(dir.path(), KeepAudio::Setting::days30, now);
    EXPECT_TRUE(Files::exists(dir.file("young.tolva/audio.m4a")));
    EXPECT_FALSE(Files::exists(dir.file("due.tolva/audio.m4a")));
    EXPECT_TRUE(Files::exists(dir.file("future.tolva/audio.m4a")));
}

TEST_F(KeepAudioTest, UndatedCapturesAreDatedByNameOrNotDue)
{
    // Null takes startedAt out, so the date can come only from the folder name, which is far more
    // than 30 days back.
    capture("2000-03-07_091502.tolva", {{"startedAt", QJsonValue::Null}});
    KeepAudio::sweep(dir.path(), KeepAudio::Setting::days30, now);
    EXPECT_FALSE(Files::exists(dir.file("2000-03-07_091502.tolva/audio.m4a")));
}

TEST_F(KeepAudioTest, WhatKeepsTheAudio)
{
    // `transcript` set to false leaves transcript.json out, and `video` puts a video.mp4 beside
    // the audio.
    struct Case {
        const char* name;
        QJsonObject changes;
        bool transcript = true;
        bool video = false;
    };
    // Each case departs in one point from a capture that would lose its audio, so each condition
    // is shown to protect it alone. An audio name that leads out of the folder or is not the
    // expected kind is left alone, and so is a capture already stamped as removed.
    const std::vector<Case> cases{
        {"pending.tolva", {{"transcript", "pending"}}},
        {"failed.tolva", {{"transcript", "failed"}}},
        {"untranscribed.tolva", {{"transcript", QJsonValue::Null}}},
        {"video.tolva", {}, true, true},
        {"climbs.tolva", {{"audioFile", "../x.m4a"}}},
        {"wav.tolva", {{"audioFile", "audio.wav"}}},
        {"empty.tolva", {{"audioFile", ""}}},
        {"removed.tolva", {{"audio", "removed"}}},
        {"notranscript.tolva", {}, false},
        {"peer.tolva", {{"kind", "peer_note"}}},
        {"notready.tolva", {{"sessionReady", QJsonValue::Null}}},
    };
    for (const Case& c : cases) {
        capture(c.name, c.changes, c.transcript);
        if (c.video)
            dir.write(QString(c.name) + "/video.mp4", "mp4");
    }
    // The never setting makes age irrelevant, so no case can pass merely for being too young.
    KeepAudio::sweep(dir.path(), KeepAudio::Setting::never, now);
    for (const Case& c : cases)
        EXPECT_TRUE(Files::exists(dir.file(QString(c.name) + "/audio.m4a"))) << c.name;
    // Empty means that no removal was even tried, not just that the files are still there.
    EXPECT_TRUE(trashed.isEmpty());
    EXPECT_FALSE(log().contains("lost their audio"));
}

TEST_F(KeepAudioTest, AFailedTrashKeepsTheCaptureUnstamped)
{
    capture("a.tolva");
    failTrash = true;
    KeepAudio::sweep(dir.path(), KeepAudio::Setting::never, now);
    // The stamp must wait for a successful removal: a capture stamped as removed is passed over by
    // later sweeps, and its audio would then stay for good.
    EXPECT_FALSE(meta("a.tolva").contains("audio"));
    EXPECT_TRUE(log().contains("keep audio: could not trash a.tolva/audio.m4a: the Trash is full\n"));
}

TEST_F(KeepAudioTest, FinishingRemovesAtOnceUnderNeverAndStampsImmediately)
{
    // Without sessionReady a sweep would pass this capture over. The last argument of remove below
    // is what lets a capture that is just finishing through.
    const Path dirPath = capture("a.tolva", {{"sessionReady", QJsonValue::Null}});
    const auto m = KeepAudio::readMeta(dirPath);
    ASSERT_TRUE(m);
    // At age 0 a capture is not due under the 30-day setting, so the call reports that nothing was
    // removed.
    EXPECT_FALSE(KeepAudio::remove(dirPath, *m, KeepAudio::Setting::days30, 0, true));
    EXPECT_TRUE(KeepAudio::remove(dirPath, *m, KeepAudio::Setting::never, 0, true));
    // Stamped now, so that a quit before the take's last stamp cannot make recovery doubt a good capture.
    EXPECT_EQ(meta("a.tolva").value("audio").toString(), QString("removed"));
}

TEST_F(KeepAudioTest, ForeverKeepsTheAudioOfEveryCapture)
{
    // Under this setting a folder that does not exist must do no harm.
    KeepAudio::sweep("/nonexistent", KeepAudio::Setting::forever, now);
    capture("a.tolva");
    KeepAudio::sweep(dir.path(), KeepAudio::Setting::forever, now);
    EXPECT_TRUE(Files::exists(dir.file("a.tolva/audio.m4a")));
}

TEST(FreedesktopTrash, MovesIntoTheHomeTrashWithItsRecord)
{
    test::TempDir dir;
    // The home Trash is looked for under this variable, so it has to be set before anything is
    // moved, or the files would go to the user's own Trash.
    qputenv("XDG_DATA_HOME", dir.file("data").toUtf8());
    dir.write("c.tolva/audio.m4a", "aac");
    dir.write("d.tolva/audio.m4a", "aac2");
    FreedesktopTrash trash;
    ASSERT_TRUE(trash.moveToTrash(dir.file("c.tolva/audio.m4a")));
    ASSERT_TRUE(trash.moveToTrash(dir.file("d.tolva/audio.m4a")));
    EXPECT_FALSE(Files::exists(dir.file("c.tolva/audio.m4a")));
    EXPECT_EQ(dir.read("data/Trash/files/audio.m4a"), QByteArray("aac"));
    // Both files are called audio.m4a; the second gets a number added, so it does not overwrite
    // the first.
    EXPECT_EQ(dir.read("data/Trash/files/audio.m4a.2"), QByteArray("aac2"));
    const QByteArray info = dir.read("data/Trash/info/audio.m4a.trashinfo");
    // The record holds the absolute path, percent-encoded except for its slashes.
    EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=" + QUrl::toPercentEncoding(dir.file("c.tolva/audio.m4a"), "/")));
    EXPECT_TRUE(info.contains("\nDeletionDate="));
    EXPECT_FALSE(trash.moveToTrash(dir.file("missing")));
    qunsetenv("XDG_DATA_HOME");
}

namespace {

/// The device that holds `path`, which tells one file system from another.
std::optional<dev_t> deviceOf(const QString& path)
{
    struct stat st {};
    // A path that cannot be looked up gives no device, so callers can tell that apart from a
    // device that differs.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? std::optional<dev_t>(st.st_dev) : std::nullopt;
}

} // namespace

TEST(FreedesktopTrash, AFileOnAnotherFileSystemGoesToThatFileSystemsOwnTrash)
{
    // The shared-memory file system stands for a library on another disk than the home Trash, and the data folder
    // is reached through a link that lives on the library's disk.
    test::TempDir home;
    QTemporaryDir other(QStringLiteral("/dev/shm/tolva-trash-XXXXXX"));
    // The shared-memory file system is there on every Linux desktop: without it this test cannot show anything.
    ASSERT_TRUE(other.isValid() && deviceOf("/dev/shm") && deviceOf("/dev/shm") != deviceOf("/dev") &&
                deviceOf("/dev/shm") != deviceOf(home.path()))
        << "no file system of its own at /dev/shm";
    // The path of the data folder begins on the shared-memory file system, but the folder itself
    // lies on the home one. Judging by the path's text alone would take the two for one file
    // system.
    ASSERT_TRUE(QFile::link(home.makeFolder("data"), other.path() + "/data"));
    qputenv("XDG_DATA_HOME", (other.path() + "/data").toUtf8());
    const QString name = QFileInfo(other.path()).fileName();
    ASSERT_TRUE(QDir(other.path()).mkpath("c.tolva/annotations"));
    ASSERT_TRUE(Files::writeAtomically(other.path() + "/c.tolva/audio.m4a", "aac"));

    FreedesktopTrash trash;
    ASSERT_TRUE(trash.moveToTrash(other.path() + "/c.tolva/audio.m4a"));
    // The audio has already gone to the Trash by itself; the folder around it follows as an entry
    // of its own.
    ASSERT_TRUE(trash.moveToTrash(other.path() + "/c.tolva"));
    qunsetenv("XDG_DATA_HOME");
    EXPECT_FALSE(QFileInfo::exists(other.path() + "/c.tolva"));
    // Nothing may land in the home Trash, which is what the link through the library's disk would
    // tempt a wrong comparison to do.
    EXPECT_TRUE(QDir(home.file("data/Trash/files")).isEmpty());

    // Other programs trash there too: the entries are known by the paths their records give, relative to the top.
    const QString volume = QStringLiteral("/dev/shm/.Trash-%1").arg(::getuid());
    QStringList found;
    for (const QString& info : QDir(volume + "/info").entryList({"*.trashinfo"}, QDir::Files)) {
        const QByteArray record = *Files::read(volume + "/info/" + info);
        // A record and its entry share a name apart from the suffix, so cutting that off leads to
        // the trashed file or folder.
        const QString entry = volume + "/files/" + info.chopped(int(qstrlen(".trashinfo")));
        for (const QString& relative : {name + "/c.tolva/audio.m4a", name + "/c.tolva"}) {
            // The line breaks on both sides make the match exact: without the last one, the path
            // of c.tolva would also match the record of c.tolva/audio.m4a.
            if (!record.contains("\nPath=" + QUrl::toPercentEncoding(relative, "/") + "\n"))
                continue;
            // Drops the random name of the temporary folder, so the result can be compared with
            // fixed texts.
            found << relative.section('/', 1);
            // This is the user's real Trash on that file system, so the test takes out its own two
            // entries and their records and leaves the rest.
            if (QFileInfo(entry).isDir()) {
                EXPECT_TRUE(QFileInfo(entry + "/annotations").isDir());
                QDir(entry).removeRecursively();
            } else {
                EXPECT_EQ(*Files::read(entry), QByteArray("aac"));
                QFile::remove(entry);
            }
            QFile::remove(volume + "/info/" + info);
        }
    }
    // Records are met in the order of their file names, which need not be the order of the paths.
    found.sort();
    EXPECT_EQ(found, (QStringList{"c.tolva", "c.tolva/audio.m4a"}));
}

TEST(FreedesktopTrash, WithoutAUsableTrashOnItsOwnFileSystemAFileIsCopiedIntoTheHomeTrash)
{
    test::TempDir volume;
    QTemporaryDir home(QStringLiteral("/dev/shm/tolva-home-XXXXXX"));
    // Were both on one device, a plain rename would do and the copy would not be put to the test.
    ASSERT_TRUE(home.isValid() && deviceOf(home.path()) != deviceOf(volume.path()))
        << "no file system of its own at /dev/shm";
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    // The volume's own Trash cannot be made: a file stands where its folder would be.
    volume.write(QStringLiteral(".Trash-%1").arg(::getuid()), "not a folder");
    volume.write("c.tolva/audio.m4a", "aac");
    volume.write("d.tolva/annotations/a01.png", "png");

    // The function passed in names the top of the file system for a path. The temporary folder is
    // no real mount point, so the test says that it is one.
    FreedesktopTrash trash([&](const Path&) { return volume.path(); });
    ASSERT_TRUE(trash.moveToTrash(volume.file("c.tolva/audio.m4a")));
    // A whole folder has to cross as well, with the file nested inside it.
    ASSERT_TRUE(trash.moveToTrash(volume.file("d.tolva")));
    qunsetenv("XDG_DATA_HOME");
    // The originals must be gone once the copies are made, so that it still amounts to a move.
    EXPECT_FALSE(Files::exists(volume.file("c.tolva/audio.m4a")));
    EXPECT_FALSE(Files::exists(volume.file("d.tolva")));
    EXPECT_EQ(*Files::read(home.path() + "/Trash/files/audio.m4a"), QByteArray("aac"));
    EXPECT_EQ(*Files::read(home.path() + "/Trash/files/d.tolva/annotations/a01.png"), QByteArray("png"));
    // The home Trash records where the copy came from, as the absolute path it had.
    const QByteArray info = *Files::read(home.path() + "/Trash/info/d.tolva.trashinfo");
    EXPECT_TRUE(info.contains("\nPath=" + QUrl::toPercentEncoding(volume.file("d.tolva"), "/") + "\n"));
}
