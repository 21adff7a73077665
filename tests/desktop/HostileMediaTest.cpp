// Sound, video and pictures that another program left in the library, read by the running program at launch:
// none of them stops it or holds up the captures behind them.
#include "RecorderVideo.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/Paths.h"
#include "support/DesktopApp.h"
#include "support/Speaking.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace tolva;
using namespace std::chrono_literals;

namespace {

/// The records of another recorder's capture whose screen video is `video`, with one mark.
void writeRecording(const Path& dir)
{
    ASSERT_TRUE(Files::makeFolder(Paths::join(dir, QStringLiteral("annotations"))));
    ASSERT_TRUE(Files::writeAtomically(Paths::join(dir, QStringLiteral("meta.json")),
                                       R"({"kind": "recording", "app": "Recorder", "session": "session.json",
        "startedAt": "2026-01-05T10:15:00Z"})"));
    ASSERT_TRUE(Files::writeAtomically(Paths::join(dir, QStringLiteral("session.json")),
                                       R"({"version": 1, "app": "Recorder", "transcript": "transcript.json",
        "recording": {"video": "video.mp4", "duration": 3, "width": 640, "height": 360,
                      "startedAt": "2026-01-05T10:15:00Z"},
        "annotations": [
          {"id": "a01", "t": [0.5, 1.5], "stroke": "freehand", "color": "#FF3B30", "bbox": [200, 120, 240, 120],
           "said": "", "app": "Recorder", "window": "", "crop": "annotations/a01.png",
           "clean": "annotations/a01-clean.png", "strokes": 1}]})"));
}

bool ready(const Path& dir)
{
    const auto meta = Json::readObject(Paths::join(dir, QStringLiteral("meta.json")));
    return meta && meta->value(QLatin1StringView("sessionReady")).toBool();
}

} // namespace

TEST(HostileMedia, NeitherAFifoNorSoundThatChangesItsFormatStopsTheLaunchRecovery)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    const Path library = Paths::join(QDir::homePath(), QStringLiteral("Documents/Tolva"));
    // Recovered oldest first: a FIFO for a video and for a mark's picture, then sound that turns from stereo to
    // mono part-way, and last another recorder's real capture, which must still be finished.
    const Path fifo = Paths::join(library, QStringLiteral("2026-01-06_090000.tolva"));
    const Path changing = Paths::join(library, QStringLiteral("2026-01-06_090100.tolva"));
    const Path real = Paths::join(library, QStringLiteral("2026-01-06_090200.tolva"));
    for (const Path& dir : {fifo, changing, real})
        writeRecording(dir);
    for (const char* name : {"video.mp4", "annotations/a01-clean.png"})
        ASSERT_EQ(::mkfifo(qPrintable(Paths::join(fifo, QString::fromLatin1(name))), 0600), 0) << name;
    ASSERT_TRUE(QFile::copy(QStringLiteral(TOLVA_CHANGING_SOUND), Paths::join(changing, QStringLiteral("video.mp4"))));
    test::TempDir scratch;
    const Path wav = scratch.file(QStringLiteral("narration.wav"));
    ASSERT_TRUE(test::writeSpokenClip(wav, QStringLiteral("The quick brown fox jumps over the lazy dog."), 150));
    ASSERT_TRUE(test::writeRecorderVideo(Paths::join(real, QStringLiteral("video.mp4")), wav, QSize(640, 360),
                                         QRect(200, 120, 240, 120)));

    test::DesktopApp app;
    app.start();
    ASSERT_TRUE(test::waitUntil([&] { return ready(real) || !app.isRunning(); }, 180s)) << app.log().toStdString();
    EXPECT_TRUE(app.isRunning()) << app.log().toStdString();
    EXPECT_TRUE(ready(real)) << app.log().toStdString();
    // The sound that changed its format was read whole.
    const auto transcript = Json::readObject(Paths::join(changing, QStringLiteral("transcript.json")));
    EXPECT_TRUE(transcript) << app.log().toStdString();
    EXPECT_EQ(app.stop(SIGTERM), 0);
}
