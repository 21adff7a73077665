// A take on the test desktop's real microphone, which hears what is played into "speaker": recorded, paused,
// resumed and joined into one audio file through the real sound system and the real audio files.

#include "Fakes.h"
#include "app/InsertionPorts.h"
#include "app/MicrophoneAudio.h"
#include "base/Json.h"
#include "dictation/Dictation.h"
#include "linux/atspi/AtspiAccessibility.h"
#include "linux/clipboard/X11Clipboard.h"
#include "linux/media/FfmpegAudioFiles.h"
#include "linux/permissions/LinuxPermissions.h"
#include "linux/pulse/PulseMicrophone.h"
#include "linux/x11/X11Desktop.h"
#include "linux/xtest/XTestKeystrokes.h"
#include "platform/Platform.h"
#include "records/CaptureMeta.h"
#include "settings/Settings.h"
#include "support/DesktopApp.h"
#include "support/LogText.h"
#include "support/Person.h"
#include "support/Speaking.h"
#include "support/Waiting.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::test;
using Phase = CaptureFlow::Phase;

namespace {

/// The controller's log so far, shown when a desktop take goes wrong: the order of its lines tells why.
std::string logSoFar() { return logText().toStdString(); }

/// What the paste sees in front, as the developer's tool tells it.
std::string whatPastingSees()
{
    QProcess probe;
    // Errors are merged into the output, so a probe that fails still says why in the returned
    // text.
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(DesktopApp::program(QStringLiteral("tolva-dev")), {QStringLiteral("focus")});
    // The result is ignored on purpose of the message: after 20 s whatever was printed so far is
    // returned.
    probe.waitForFinished(20000);
    return probe.readAll().toStdString();
}

/// The controller's ports for a take through the real microphone, with the test's words, field, delivery and view.
Dictation::Ports takePorts(RealQueues& queues, CaptureAudio& audio, FileWords& words, FieldReader& field,
                           Deliverer& deliverer, DictationView& view)
{
    // The ports hold plain pointers, so everything passed in must outlive the controller built on
    // them. cleaner, joiner and trash are left to the caller, as only the first test sets them.
    Dictation::Ports ports;
    queues.bind(ports);
    ports.view = &view;
    ports.audioIn = &audio;
    ports.words = &words;
    ports.field = &field;
    ports.deliverer = &deliverer;
    return ports;
}

} // namespace

// Sound, audio files and joining are real, while the words are fake, so the text is known
// beforehand and only the recording can vary. The take goes through two stretches and two pauses
// before it is ended by copying.
TEST(DictationDesktop, ARealTakeIsRecordedPausedResumedAndJoined)
{
    ASSERT_TRUE(onTestDesktop()) << "run this test through scripts/desktop";
    // Declared first and so destroyed last, after everything that works with files inside it.
    TestHome home;
    const Path library = home.dir.file("Library");
    // Has to be set before the first press, since the take's folder is made in this library.
    Settings::setSaveDirPath(library);
    const Path clip = home.dir.file("speech.wav");
    ASSERT_TRUE(writeSpokenClip(clip, QStringLiteral("Please fix the login page before Friday.")));

    PulseMicrophone microphone;
    FfmpegAudioFiles files;
    MicrophoneAudio audio(microphone, files);
    FileStretchJoiner joiner(files);
    FakeWords words;
    FakeField field;
    field.target.reset(); // nowhere to paste: every stop pauses
    FakeDeliverer deliverer;
    FakeCleaner cleaner;
    FakeTrash trash(home.dir.file("Trash"));
    RealQueues queues;
    FakeView view;
    Dictation::Ports ports = takePorts(queues, audio, words, field, deliverer, view);
    ports.cleaner = &cleaner;
    ports.joiner = &joiner;
    ports.trash = &trash;
    // Built once every port is set, and declared after the objects the ports point to, so it is
    // destroyed before them.
    Dictation dictation(ports);
    // A reference to the view's own list, so notices added later are seen by the wait below.
    const QStringList& notices = view.notices;

    dictation.press(CaptureFlow::Source::key);
    // The clip is played only once recording has begun, otherwise its start would not be in the
    // stretch.
    ASSERT_TRUE(waitUntil([&] { return dictation.phase() == Phase::recording; }));
    // Kept for the rest of the test: both stretches and the joined file are looked for in this one
    // folder.
    const Path capture = *dictation.takeDir();
    ASSERT_TRUE(say(clip));
    dictation.press(CaptureFlow::Source::key);
    ASSERT_TRUE(waitUntil([&] { return dictation.phase() == Phase::paused; }, std::chrono::seconds(20)));
    const auto first = files.info(Paths::join(capture, "audio-1.m4a"));
    ASSERT_TRUE(first.has_value());
    // A file that merely exists could be almost empty; the length shows that sound was recorded
    // while the clip played.
    EXPECT_GT(first->duration, 1.5);

    // Resuming continues the same take, so the next stretch is audio-2.m4a beside the first one
    // and not in a new folder.
    dictation.choose(TakePause::Choice::resume);
    ASSERT_TRUE(waitUntil([&] { return dictation.phase() == Phase::recording; }));
    ASSERT_TRUE(say(clip));
    dictation.press(CaptureFlow::Source::key);
    ASSERT_TRUE(waitUntil([&] { return dictation.phase() == Phase::paused; }, std::chrono::seconds(20)));
    EXPECT_TRUE(Files::exists(Paths::join(capture, "audio-2.m4a")));

    dictation.choose(
        TakePause::Choice::copy); // ends the paused take: the stretches are joined and the capture finished
    // The notice marks the end of the work, so the joined file and the metadata are read only
    // after it.
    ASSERT_TRUE(waitUntil([&] { return !notices.isEmpty(); }, std::chrono::seconds(30))) << logSoFar();
    EXPECT_EQ(notices, QStringList{"Copied"});
    // The fake words are the same for each stretch, so hearing them twice shows that both
    // stretches reached the text, in one string.
    EXPECT_EQ(deliverer.copied, QStringList{"hello there hello there"});
    const auto joined = files.info(Paths::join(capture, "audio.m4a"));
    ASSERT_TRUE(joined.has_value());
    // Twice the 1.5 s asked of the first stretch, so a joined file holding only one of them would
    // fall short.
    EXPECT_GT(joined->duration, 3.0);
    EXPECT_FALSE(Files::exists(Paths::join(capture, "audio-1.m4a")));
    const QJsonObject meta = *Json::readObject(CaptureMeta::path(capture));
    EXPECT_EQ(meta.value("sessionReady"), true);
    EXPECT_EQ(meta.value("paused"), false);
    // The take paused twice but only one pause is listed: the second was not followed by a resume,
    // as copying ended the take there.
    EXPECT_EQ(meta.value("pauses").toArray().size(), 1);
}

// Here the field, the paste and the editor are real and the words are fake, so the expected text
// is hello there whatever the microphone picks up.
TEST(DictationDesktop, ATakeIsPastedIntoTheEditorInFront)
{
    ASSERT_TRUE(onTestDesktop()) << "run this test through scripts/desktop";
    TestHome home;
    Settings::setSaveDirPath(home.dir.file("Library"));
    const Path clip = home.dir.file("speech.wav");
    ASSERT_TRUE(writeSpokenClip(clip, QStringLiteral("Hello there.")));

    X11Desktop desktop;
    AtspiAccessibility accessibility;
    X11Clipboard clipboard;
    XTestKeystrokes keystrokes;
    LinuxPermissions permissions;
    Platform platform;
    platform.desktop = &desktop;
    platform.accessibility = &accessibility;
    platform.clipboard = &clipboard;
    platform.keystrokes = &keystrokes;
    platform.permissions = &permissions; // the paste's trust prompt asks it
    InsertionPorts insertion(platform, accessibility, Clock::system());
    // As the app does at launch: programs show their fields only when an assistive client was there as they started.
    ASSERT_TRUE(accessibility.available());

    QProcess editor;
    editor.start(QStringLiteral("mousepad"), {home.dir.file("note.txt")});
    ASSERT_TRUE(editor.waitForStarted());
    // Lives outside the polling so that the failure message can tell how far it got, and so that
    // the element can be read again after the take.
    std::optional<FocusedField> field;
    // Every poll brings the editor to the front again before reading, since its window may not be
    // ready, or not have the focus, at first.
    ASSERT_TRUE(waitUntil(
        [&] {
            (void)test::xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--class"), QStringLiteral("mousepad"),
                                 QStringLiteral("windowactivate"), QStringLiteral("--sync")});
            const PasteField read = insertion.snapshot();
            // Copied out of the snapshot, which is gone when the poll returns.
            field = read.field() ? std::optional<FocusedField>(*read.field()) : std::nullopt;
            return field && field->app && std::any_cast<FieldTarget>(&field->native)->element;
        },
        std::chrono::seconds(60)))
        << (field ? (field->app ? "no element" : "no app") : "no target") << "\n"
        << whatPastingSees() << logSoFar();

    PulseMicrophone microphone;
    FfmpegAudioFiles files;
    MicrophoneAudio audio(microphone, files);
    FakeWords words;
    FakeView view;
    RealQueues queues;
    // insertion is passed twice: it reads the field when the take needs one and also delivers the
    // words into it.
    Dictation dictation(takePorts(queues, audio, words, insertion, insertion, view));

    dictation.press(CaptureFlow::Source::key);
    ASSERT_TRUE(waitUntil([&] { return dictation.phase() == Phase::recording; }));
    ASSERT_TRUE(say(clip));
    dictation.press(CaptureFlow::Source::key);
    // Taken from the snapshot made before the take, so the text is looked for in the very element
    // that was in front then.
    const FieldTarget target = *std::any_cast<FieldTarget>(&field->native);
    EXPECT_TRUE(
        waitUntil([&] { return accessibility.text(target.element->ref).value_or(QString()).contains("hello there"); },
                  std::chrono::seconds(30)))
        << accessibility.text(target.element->ref).value_or(QString()).toStdString() << "\n"
        << logSoFar();
    // Idle means that the take was finished; a take that could not paste would have stayed paused
    // instead.
    EXPECT_TRUE(waitUntil([&] { return dictation.phase() == Phase::idle; })) << logSoFar();
    // kill() does not ask the editor to close, so the unsaved text cannot hold it open with a
    // question.
    editor.kill();
    editor.waitForFinished();
}
