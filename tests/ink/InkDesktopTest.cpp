/*
 * Runs the pen against a real X desktop with real programs, from the stroke to the files and the
 * clipboard. A stroke over a window leaves stills and an entry in the take's ink list; applying
 * the list makes annotations, and finishing the session reads their text. Other tests copy a take
 * and read the clipboard back from a separate process, resume a take, and draw the sheet of
 * stills. Much of this happens after the call returns, so the tests wait for a condition before
 * they check. The annotation log and the still capture are shared by the process.
 */
#include "Stills.h"
#include "base/Files.h"
#include "base/Paths.h"
#include "ink/AnnotationLog.h"
#include "ink/CopyWithSheet.h"
#include "ink/InkCapture.h"
#include "ink/InkTake.h"
#include "ink/PenOverlays.h"
#include "ink/RecordingPage.h"
#include "ink/SessionFinish.h"
#include "ink/TakeSheet.h"
#include "keys/FnKey.h"
#include "linux/clipboard/X11Clipboard.h"
#include "linux/input/XInputKeyEvents.h"
#include "linux/ocr/TesseractText.h"
#include "linux/screen/XScreenCapture.h"
#include "records/SessionManifest.h"
#include "support/DesktopApp.h"
#include "support/LogText.h"
#include "support/Person.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QCoreApplication>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace tolva;
using namespace std::chrono_literals;

namespace {

using test::drawRing;
using test::inked;
using test::qrect;
using test::Shown;
using test::windowTitled;

/// The pen as the app wires it, with a capture that records into `take`.
struct Pen {
    // Order matters: the overlays are built on the screen and the keys on the events, so each must
    // be declared after what it uses and is destroyed before it.
    XScreenCapture screen;
    PenOverlays overlays{screen};
    XInputKeyEvents events;
    FnKey keys{events};
    Path take;

    explicit Pen(Path folder) : take(std::move(folder))
    {
        // The callbacks hold `this`, so a Pen must stay where it was made and not be copied or
        // moved.
        overlays.takeDir = [this] { return std::optional(take); };
        overlays.isCapturing = [] { return true; };
        overlays.buildOverlays();
        // This is a new take; the test of a resumed one passes true.
        overlays.takeStarting(false);
        keys.isRecording = [] { return true; };
        keys.onPenBegin = [this](Point p) { overlays.penBegin(p); };
        keys.onPenMove = [this](Point p) { overlays.penMove(p); };
        keys.onPenEnd = [this] { overlays.penEnd(); };
        keys.onPenUndo = [this] { overlays.penUndo(); };
        keys.onPenClear = [this] { overlays.penClear(); };
        // ASSERT_TRUE returns from the function it is in, which a constructor does not allow, so a
        // failure here is noted and the test goes on.
        EXPECT_TRUE(events.start(&keys));
        keys.start();
    }
    // The events stop while the keys they report to still exist; the members are destroyed after
    // this body.
    ~Pen() { events.stop(); }
};

} // namespace

TEST(InkOnTheDesktop, MarksOverAnEditorKeepItsTextAndNothingOfTheWindowBeside)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    test::TempDir files;
    const Path note = files.write(QStringLiteral("note.txt"), "QUARTERLY BUDGET\nInvoices are late\n");
    // Declared after the folder, the editor is closed before its file is removed.
    Shown editor(QStringLiteral("mousepad"), {note});
    const QString editorWindow = test::firstWindow({QStringLiteral("--name"), QStringLiteral("note.txt")});
    ASSERT_FALSE(editorWindow.isEmpty());
    // The editor is asked to end near x = 680 and the terminal to start at 900, which leaves a gap
    // between them for the checks on the second window.
    ASSERT_TRUE(test::placeWindow(editorWindow, QRect(40, 60, 640, 420)));
    // The long sleep keeps the terminal open with its words on show until the test closes it.
    Shown beside(QStringLiteral("xterm"), {QStringLiteral("-T"), QStringLiteral("beside"), QStringLiteral("-geometry"),
                                           QStringLiteral("50x20+900+60"), QStringLiteral("-e"), QStringLiteral("sh"),
                                           QStringLiteral("-c"), QStringLiteral("echo SECOND WINDOW; exec sleep 600")});
    ASSERT_FALSE(test::firstWindow({QStringLiteral("--name"), QStringLiteral("beside")}).isEmpty());

    const Path take = files.makeFolder(QStringLiteral("take.tolva"));
    Pen pen(take);
    // Recording does not have to be on when the pen's setup returns, and a stroke drawn before it
    // would not be logged.
    ASSERT_TRUE(test::waitUntil([] { return AnnotationLog::shared().isRecording(); }));
    std::optional<ScreenWindow> edit, other;
    ASSERT_TRUE(test::waitUntil([&] {
        edit = windowTitled(pen.screen, QStringLiteral("note.txt"));
        other = windowTitled(pen.screen, QStringLiteral("beside"));
        // On a busy machine the window manager may still be placing the second window over the editor.
        return edit && other && !qrect(edit->frame).intersects(qrect(other->frame));
    }));

    // A ring around the first line of the editor's text.
    const QRect e = qrect(edit->frame);
    // The ring spans 5 to 345 across and 47 to 137 down from the frame's corner: the first line of
    // text, well short of the second window.
    ASSERT_TRUE(drawRing(QPoint(e.x() + 175, e.y() + 92), 170, 45));
    // Both conditions are needed: no still may be pending, and the list must be readable, before
    // the stroke's files are looked at.
    ASSERT_TRUE(test::waitUntil(
        [&] { return InkCapture::shared().pendingStills() == 0 && InkTake::read(take).has_value(); }, 20s));
    test::screenshot(QStringLiteral("ink-on-screen"));

    const InkFile ink = *InkTake::read(take);
    ASSERT_EQ(ink.strokes.size(), 1u);
    const InkFile::Stroke& stroke = ink.strokes.front();
    EXPECT_EQ(stroke.app, QStringLiteral("Mousepad"));
    EXPECT_TRUE(stroke.window.contains(QStringLiteral("note.txt"))) << stroke.window.toStdString();
    ASSERT_TRUE(stroke.windowRect.has_value());
    QImage still(Paths::join(take, stroke.still)), clean(Paths::join(take, stroke.clean));
    ASSERT_FALSE(still.isNull());
    ASSERT_FALSE(clean.isNull());
    // The inset cuts 80 pixels off the top and 20 off the other sides, so that the title bar and
    // borders cannot pass for the editor's content.
    EXPECT_GT(inked(clean, e.adjusted(20, 80, -20, -20)), 0.0) << "the editor shows in the still";
    // An exact 0 means that each sampled pixel there is near white: the second window's place is
    // blank in the still.
    EXPECT_EQ(inked(clean, qrect(other->frame)), 0.0) << "nothing of the window beside";
    EXPECT_EQ(inked(still, qrect(other->frame)), 0.0);

    // Applying turns the one listed stroke into annotation a01 with its three pictures, and the
    // working stills in `frames` are gone afterwards.
    const auto marks = InkTake::apply(take, 0, QStringLiteral("Tolva"), 8, QStringLiteral("2026-12-29T04:00:00Z"));
    ASSERT_TRUE(marks);
    ASSERT_EQ(*marks, 1);
    EXPECT_TRUE(Files::isFile(Paths::join(take, QStringLiteral("annotations/a01.png"))));
    EXPECT_TRUE(Files::isFile(Paths::join(take, QStringLiteral("annotations/a01-clean.png"))));
    EXPECT_TRUE(Files::isFile(Paths::join(take, QStringLiteral("annotations/a01-window.jpg"))));
    EXPECT_FALSE(Files::exists(Paths::join(take, QStringLiteral("frames"))));

    TesseractText text;
    // Finishing reads the words in the annotation's picture and stores them in the session, which
    // is read back from disk here.
    ASSERT_TRUE(SessionFinish::finish(take, text, nullptr));
    const auto session = SessionManifest::read(take);
    ASSERT_TRUE(session);
    ASSERT_EQ(session->annotations.size(), 1u);
    const QString seen = session->annotations.front().text.value_or(QString());
    // The circled word must be found and the second window's word must not. Letter case is
    // ignored, as text recognition may get it wrong.
    EXPECT_TRUE(seen.contains(QStringLiteral("QUARTERLY"), Qt::CaseInsensitive)) << seen.toStdString();
    EXPECT_FALSE(seen.contains(QStringLiteral("SECOND"), Qt::CaseInsensitive)) << seen.toStdString();
    EXPECT_EQ(session->annotations.front().app, QStringLiteral("Mousepad"));
    EXPECT_TRUE(RecordingPage::write(take));
    test::keepCapture(take, QStringLiteral("ink-on-screen"));
}

TEST(InkOnTheDesktop, AWindowThatClosesDuringTheStrokeLosesOnlyItsStill)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    test::TempDir files;
    const Path note = files.write(QStringLiteral("kept.txt"), "KEPT WINDOW\n");
    Shown editor(QStringLiteral("mousepad"), {note});
    const QString editorWindow = test::firstWindow({QStringLiteral("--name"), QStringLiteral("kept.txt")});
    ASSERT_FALSE(editorWindow.isEmpty());
    ASSERT_TRUE(test::placeWindow(editorWindow, QRect(100, 100, 500, 400)));
    // The terminal is asked to start at x = 560 while the editor reaches to about 600, so the two
    // overlap and one ring can cross both.
    Shown closing(QStringLiteral("xterm"), {QStringLiteral("-T"), QStringLiteral("closing"),
                                            QStringLiteral("-geometry"), QStringLiteral("40x10+560+150"),
                                            QStringLiteral("-e"), QStringLiteral("sleep"), QStringLiteral("600")});
    ASSERT_FALSE(test::firstWindow({QStringLiteral("--name"), QStringLiteral("closing")}).isEmpty());

    const Path take = files.makeFolder(QStringLiteral("take.tolva"));
    Pen pen(take);
    ASSERT_TRUE(test::waitUntil([] { return AnnotationLog::shared().isRecording(); }));
    std::optional<ScreenWindow> kept, gone;
    ASSERT_TRUE(test::waitUntil([&] {
        // The frames are noted before the stroke: the closed window can no longer be asked for its
        // place, but the check at the end needs it.
        kept = windowTitled(pen.screen, QStringLiteral("kept.txt"));
        gone = windowTitled(pen.screen, QStringLiteral("closing"));
        return kept && gone;
    }));
    // The ring crosses both windows; the terminal closes half way through.
    const QRect k = qrect(kept->frame);
    // Centred on the editor's right edge, the ring reaches 120 pixels to either side of it.
    ASSERT_TRUE(drawRing(QPoint(k.right(), k.y() + 150), 120, 60, [&](int step) {
        if (step == 20)
            closing.close();
    }));
    ASSERT_TRUE(test::waitUntil(
        [&] { return InkCapture::shared().pendingStills() == 0 && InkTake::read(take).has_value(); }, 20s));
    const InkFile ink = *InkTake::read(take);
    ASSERT_EQ(ink.strokes.size(), 1u);
    const QImage clean(Paths::join(take, ink.strokes.front().clean));
    ASSERT_FALSE(clean.isNull());
    EXPECT_GT(inked(clean, k.adjusted(20, 80, -20, -20)), 0.0) << "the editor is still shown";
    // A few pixels beside the editor's edge are left to the still's compression.
    EXPECT_EQ(inked(clean, qrect(gone->frame).intersected(QRect(k.right() + 12, 0, 4000, 4000))), 0.0)
        << "the closed window is not";
}

/// Copies a take with one mark and reads the clipboard back as another program would: the words at once, then the
/// words with the sheet. With `manager`, the desktop's clipboard manager runs meanwhile and keeps each copy.
void copyCarriesTheWordsAndThenTheSheet(bool manager)
{
    test::TempDir dir;
    // Optional, so that the manager runs when asked for and then lives to the end of the function,
    // before the folder it was given goes away.
    std::optional<Shown> clipman;
    if (manager) {
        clipman.emplace(QStringLiteral("xfce4-clipman"), QStringList{}, dir.makeFolder(QStringLiteral("clipman")));
        // The copy has to wait for the manager, or it could be over before the manager takes any
        // part in it.
        ASSERT_TRUE(test::waitUntil([] {
            QProcess p;
            p.start(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("xfce4-clipman")});
            p.waitForFinished(5000);
            return !p.readAllStandardOutput().trimmed().isEmpty();
        })) << "the clipboard manager never came up";
    }
    QImage crop(720, 480, QImage::Format_RGB32);
    crop.fill(Qt::white);
    (void)dir.makeFolder(QStringLiteral("annotations"));
    ASSERT_TRUE(crop.save(dir.file(QStringLiteral("annotations/a01.png")), "PNG"));
    // The mark lies at 2.5 to 3 s, in the gap between the two spoken segments, 0 to 2 and 4 to 6.
    // The clean picture is named but never written, and the sheet must come out without it.
    dir.write(QStringLiteral("session.json"), R"({"version":1,"app":"Tolva","transcript":"transcript.json",
        "recording":{"video":"","duration":6,"width":1920,"height":1080,"startedAt":"2026-12-29T04:00:00Z"},
        "annotations":[{"id":"a01","t":[2.5,3],"stroke":"freehand","color":"#FF0000","bbox":[1,2,3,4],"said":"",
          "app":"","window":"","crop":"annotations/a01.png","clean":"annotations/a01-clean.png","strokes":1}]})");
    dir.write(QStringLiteral("meta.json"), R"({"transcript":"done"})");
    dir.write(QStringLiteral("transcript.json"),
              R"({"version":1,"engine":"e","locale":"en","duration":6,"text":"x","segments":[
                 {"start":0,"end":2,"text":"This total is wrong."},{"start":4,"end":6,"text":"Fix it by Friday."}],
                 "words":[]})");
    X11Clipboard system;
    PlatformSheetClipboard clipboard(system);
    CopyWithSheet::copyTranscript(clipboard, QStringLiteral("This total is wrong. Fix it by Friday."), dir.path());
    // Each call runs a new `xclip` that asks for one format, as a paste in another program would.
    auto clip = [](const char* type) {
        QProcess p;
        p.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-t"), QString::fromLatin1(type), QStringLiteral("-o")});
        // On X11 the program that copied hands over the data itself when asked. This process is
        // that program, so it must keep handling events; a blocking wait would leave `xclip`
        // without an answer.
        while (p.state() != QProcess::NotRunning)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return p.readAllStandardOutput();
    };
    // The words are awaited first, without the longer limit that the picture gets.
    ASSERT_TRUE(test::waitUntil([&] { return clip("UTF8_STRING").contains("Friday"); }));
    QByteArray png;
    // The assignment keeps the last answer, so the picture that ends the wait is the one decoded
    // below. A PNG file begins with these bytes.
    ASSERT_TRUE(test::waitUntil([&] { return (png = clip("image/png")).startsWith("\x89PNG"); }, 15s));
    // Adding the picture means offering the clipboard's content anew, which must not drop the
    // text.
    EXPECT_TRUE(clip("UTF8_STRING").contains("Friday")) << "the words stay with the picture";
    QImage sheet;
    ASSERT_TRUE(sheet.loadFromData(png, "PNG"));
    EXPECT_EQ(sheet.width(), 1280);
    sheet.save(Paths::join(test::shotsFolder(), QStringLiteral("sheet.png")));
    EXPECT_FALSE(test::logText().contains(QStringLiteral("sheet dropped")));
}

TEST(InkOnTheDesktop, ACopyCarriesTheWordsAndThenTheSheet)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    // A failed ASSERT in the helper returns from the helper alone, so nothing that relies on its
    // success should follow this call.
    copyCarriesTheWordsAndThenTheSheet(false);
}

TEST(InkOnTheDesktop, ACopyKeepsItsSheetWithAClipboardManagerRunning)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    copyCarriesTheWordsAndThenTheSheet(true);
}

TEST(InkOnTheDesktop, UndoAndClearInAResumedTakeLeaveEarlierStretchesAlone)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    test::TempDir files;
    const Path take = files.makeFolder(QStringLiteral("resumed.tolva"));
    // The earlier stretch of the take left one listed stroke with its stills.
    InkFile earlier;
    // The list is written as an earlier run would have left it, before the pen starts on the same
    // folder.
    earlier.display = {0, 0, 1920, 1080};
    earlier.pixels = {1920, 1080};
    InkFile::Stroke kept;
    kept.points = {{10, 10}, {20, 20}};
    kept.still = QStringLiteral("frames/s001.jpg");
    kept.clean = QStringLiteral("frames/s001-clean.jpg");
    earlier.strokes = {kept};
    files.write(QStringLiteral("resumed.tolva/ink.json"), earlier.encode());
    // The stills hold no real picture: this test looks at whether the file remains, not at its
    // content.
    files.write(QStringLiteral("resumed.tolva/frames/s001.jpg"), "still");
    files.write(QStringLiteral("resumed.tolva/frames/s001-clean.jpg"), "still");

    XScreenCapture screen;
    PenOverlays pen(screen);
    pen.takeDir = [&] { return std::optional(take); };
    pen.isCapturing = [] { return true; };
    // Together with the true passed to `takeStarting`, this tells the pen that the folder already
    // holds strokes which are not its own.
    pen.continuesTake = [] { return true; };
    pen.buildOverlays();
    pen.takeStarting(true);
    ASSERT_TRUE(test::waitUntil([] { return AnnotationLog::shared().isRecording(); }));
    // Strokes over the bare desktop have no window under them: their stills fail and they are never listed.
    auto stroke = [&](double x) {
        // The stroke runs from (x, 500) to (x + 100, 550) in ten moves.
        pen.penBegin({x, 500});
        for (int i = 1; i <= 10; ++i)
            pen.penMove({x + 10.0 * i, 500.0 + 5.0 * i});
        pen.penEnd();
        // Waiting here lets each stroke's still succeed or fail before the next undo, so no late
        // result can change the list after a check.
        return test::waitUntil([] { return InkCapture::shared().pendingStills() == 0; });
    };
    ASSERT_TRUE(stroke(300));
    pen.penUndo();
    // The first of the three undos below has this stroke to take back; the other two find none,
    // and must not reach for the listed stroke.
    ASSERT_TRUE(stroke(600));
    // Undo again and again: nothing of this stretch is left to take back, and the earlier stretch stays.
    pen.penUndo();
    pen.penUndo();
    pen.penUndo();
    ASSERT_TRUE(InkTake::read(take));
    EXPECT_EQ(InkTake::read(take)->strokes.size(), 1u);
    ASSERT_TRUE(stroke(900));
    // Clear gets the same test as undo, with one new stroke to remove.
    pen.penClear();
    const auto ink = InkTake::read(take);
    ASSERT_TRUE(ink);
    ASSERT_EQ(ink->strokes.size(), 1u);
    // The count alone would not show which stroke survived, so its still's name and the file
    // itself are checked too.
    EXPECT_EQ(ink->strokes.front().still, QStringLiteral("frames/s001.jpg"));
    EXPECT_TRUE(Files::isFile(Paths::join(take, QStringLiteral("frames/s001.jpg"))));
}

TEST(InkOnTheDesktop, TheSheetDrawsEachCropAtHalfItsPixelsWithinItsBounds)
{
    // Half of 1200 × 800 is 600 × 400, too wide for 558, so the height becomes 800 × 558 / 1200 =
    // 372 and the sheet is 2 × (372 + 49 + 64) = 970 pixels high. Half of 600 × 2000 is 300 ×
    // 1000, too tall for 560, which makes the width 168.
    struct Case {
        QSize crop;
        int height; // the sheet's pixels at twice the point size: the crop's row and the margins
    };
    // 1200 × 800 is drawn at 558 × 372 pt, 400 × 300 at 200 × 150 (never enlarged), 600 × 2000 at 168 × 560.
    for (const Case& c : {Case{{1200, 800}, 2 * (372 + 49 + 64)}, Case{{400, 300}, 2 * (150 + 49 + 64)},
                          Case{{600, 2000}, 2 * (560 + 49 + 64)}, Case{{}, 0}}) {
        test::TempDir dir;
        dir.write(QStringLiteral("session.json"), R"({"version":1,"app":"Tolva","transcript":"transcript.json",
            "recording":{"video":"","duration":6,"width":1920,"height":1080,"startedAt":"x"},
            "annotations":[{"id":"a01","t":[1,2],"crop":"annotations/a01.png"}]})");
        // Without words the sheet holds the stills alone.
        dir.write(QStringLiteral("meta.json"), R"({"transcript":"failed"})");
        // A default QSize is empty, so the last case stands for a crop that cannot be decoded.
        if (c.crop.isEmpty()) {
            dir.write(QStringLiteral("annotations/a01.png"), "not a picture");
        } else {
            QImage crop(c.crop, QImage::Format_RGB32);
            crop.fill(Qt::white);
            (void)dir.makeFolder(QStringLiteral("annotations"));
            // QImage::save does not create folders, so `annotations` has to exist by now.
            ASSERT_TRUE(crop.save(dir.file(QStringLiteral("annotations/a01.png")), "PNG"));
        }
        std::optional<TakeSheet::Sheet> sheet;
        // The sheet is refused on the main thread, so a worker makes it. Joining at once means
        // `sheet` is complete and no longer shared when it is read.
        std::thread([&] { sheet = TakeSheet::make(dir.path()); }).join();
        if (c.crop.isEmpty()) {
            EXPECT_FALSE(sheet) << "a crop that does not decode leaves no still to show";
            continue;
        }
        ASSERT_TRUE(sheet) << c.crop.width() << "×" << c.crop.height();
        EXPECT_EQ(sheet->width, 1280);
        EXPECT_EQ(sheet->height, c.height) << c.crop.width() << "×" << c.crop.height();
        QImage drawn;
        ASSERT_TRUE(drawn.loadFromData(sheet->png, "PNG"));
        // The reported size has to match the encoded picture, not just the expected numbers.
        EXPECT_EQ(drawn.size(), QSize(sheet->width, sheet->height));
        EXPECT_FALSE(TakeSheet::make(dir.path())) << "never drawn on the main thread";
    }
}
