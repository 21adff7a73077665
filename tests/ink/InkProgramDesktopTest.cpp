// The pen in the running program: a person holds the hold key, talks and rings something on the screen with
// the pen; the capture keeps the marks with their crops and the text under them, and the images follow the words
// into a rich-text field.
#include "InkProgram.h"
#include "Stills.h"
#include "base/Files.h"
#include "base/Paths.h"
#include "ink/SessionMarks.h"
#include "linux/screen/XScreenCapture.h"
#include "records/SessionManifest.h"
#include "support/DesktopApp.h"
#include "support/LogText.h"
#include "support/Person.h"
#include "support/Speaking.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QRegularExpression>
#include <QSet>

#include <csignal>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>
// Xlib names its macros as others name their types.
#undef None
#undef Bool

using namespace tolva;
using namespace std::chrono_literals;

using test::InkInTheProgram;

TEST_F(InkInTheProgram, AMarkOverAnEditorKeepsItsTextAndNothingOfTheWindowBeside)
{
    const Path note = s_files->write(QStringLiteral("note.txt"), "QUARTERLY BUDGET\nInvoices are late\n");
    const Path wav = speech(QStringLiteral("budget"), QStringLiteral("Please check the budget before Friday."));
    // The second window stands close beside the editor, inside the margin that the mark's crops show.
    test::Shown beside(QStringLiteral("xterm"),
                       {QStringLiteral("-T"), QStringLiteral("beside"), QStringLiteral("-geometry"),
                        QStringLiteral("40x20+704+60"), QStringLiteral("-e"), QStringLiteral("sh"),
                        QStringLiteral("-c"), QStringLiteral("echo SECOND WINDOW; exec sleep 600")});
    ASSERT_FALSE(test::firstWindow({QStringLiteral("--name"), QStringLiteral("beside")}).isEmpty());
    test::Shown editor(QStringLiteral("mousepad"), {QStringLiteral("--disable-server"), note});
    const QString editorWindow = test::firstWindow({QStringLiteral("--name"), QStringLiteral("note.txt")});
    ASSERT_FALSE(editorWindow.isEmpty());
    ASSERT_TRUE(test::placeWindow(editorWindow, QRect(40, 60, 640, 420), true));
    ASSERT_TRUE(test::waitForFocus(QStringLiteral("note.txt"), 20s));
    // The words go after the text, so that the line under the pen stays as it is.
    ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+End")}));

    XScreenCapture screen;
    std::optional<ScreenWindow> edit, other;
    ASSERT_TRUE(test::waitUntil([&] {
        edit = test::windowTitled(screen, QStringLiteral("note.txt"));
        other = test::windowTitled(screen, QStringLiteral("beside"));
        return edit && other;
    }));
    const QRect e = test::qrect(edit->frame);
    const auto capture = takeWithInk(wav, [&] {
        // A ring around the first line of the editor's text.
        EXPECT_TRUE(test::drawRing(QPoint(e.x() + 185, e.y() + 92), 170, 45));
        test::screenshot(QStringLiteral("program-ink-over-editor"));
    });
    ASSERT_TRUE(capture);
    const auto session = finishedSession(*capture);
    ASSERT_TRUE(session);
    ASSERT_EQ(session->annotations.size(), 1u);
    const SessionAnnotation& mark = session->annotations.front();
    const QString seen = mark.text.value_or(QString());
    EXPECT_TRUE(seen.contains(QStringLiteral("QUARTERLY"), Qt::CaseInsensitive)) << seen.toStdString();
    EXPECT_FALSE(seen.contains(QStringLiteral("SECOND"), Qt::CaseInsensitive)) << seen.toStdString();
    EXPECT_EQ(mark.app, QStringLiteral("Mousepad"));
    EXPECT_TRUE(mark.window.contains(QStringLiteral("note.txt"))) << mark.window.toStdString();
    EXPECT_FALSE(mark.said.isEmpty()) << "the words said while drawing belong to the mark";
    EXPECT_EQ(session->recording.video, QString());
    EXPECT_FALSE(Files::exists(Paths::join(*capture, QStringLiteral("frames")))) << "the stills are gone";
    ASSERT_TRUE(mark.windowShot);
    EXPECT_TRUE(Files::isFile(Paths::join(*capture, *mark.windowShot)));

    // The crops show the editor, and white where the terminal beside it stood.
    const QImage crop(Paths::join(*capture, mark.crop)), clean(Paths::join(*capture, mark.clean));
    ASSERT_FALSE(crop.isNull());
    ASSERT_FALSE(clean.isNull());
    const auto region = SessionMarks::cropRect(mark.bbox, session->recording.width, session->recording.height);
    ASSERT_EQ(clean.width(), int(region.width));
    const QPoint origin(int(region.x), int(region.y));
    const QRect besideInCrop = test::qrect(other->frame).translated(-origin).intersected(clean.rect());
    ASSERT_FALSE(besideInCrop.isEmpty()) << "the terminal lies inside the crop's margin";
    EXPECT_EQ(test::inked(clean, besideInCrop.adjusted(4, 4, -4, -4)), 0.0) << "nothing of the window beside";
    EXPECT_EQ(test::inked(crop, besideInCrop.adjusted(4, 4, -4, -4)), 0.0);
    EXPECT_GT(test::inked(clean, e.translated(-origin).adjusted(20, 80, -20, -20).intersected(clean.rect())), 0.0)
        << "the editor shows in the crop";

    const auto page = Files::read(Paths::join(*capture, QStringLiteral("index.html")));
    ASSERT_TRUE(page);
    EXPECT_TRUE(QString::fromUtf8(*page).contains(QStringLiteral("QUARTERLY"), Qt::CaseInsensitive));
    test::keepCapture(*capture, QStringLiteral("program-ink-over-editor"));
}

namespace {

/// A page in Chromium whose one field takes rich text. The page names what the field holds in its title: T for a
/// run of text, I for an image, in their order, then the field's text.
class RichField {
public:
    RichField(test::TempDir& files, const QString& name)
        : m_chromium(QStringLiteral("chromium"),
                     {QStringLiteral("--no-sandbox"),
                      QStringLiteral("--user-data-dir=") + files.file(name + QStringLiteral("/profile")),
                      QStringLiteral("--no-first-run"), QStringLiteral("--no-default-browser-check"),
                      QStringLiteral("--password-store=basic"), QStringLiteral("--disable-gpu"),
                      QStringLiteral("--window-position=0,0"), QStringLiteral("--window-size=1200,900"),
                      QStringLiteral("file://") + page(files, name)})
    {
        window = test::firstWindow({QStringLiteral("--name"), QStringLiteral("start")});
    }

    /// Whether the page is in front, with the focus in its field, and where its window is.
    [[nodiscard]] std::optional<QRect> focused() const
    {
        if (window.isEmpty() || !test::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}) ||
            !test::waitUntil([&] { return test::focusedWindowName().startsWith(QStringLiteral("start")); }, 20s))
            return std::nullopt;
        XScreenCapture screen;
        std::optional<ScreenWindow> browser;
        if (!test::waitUntil(
                [&] { return (browser = test::windowTitled(screen, QStringLiteral("start"))).has_value(); }))
            return std::nullopt;
        return test::qrect(browser->frame);
    }

    /// Waits until the field holds a run of text followed by an image; gives the title it last had.
    [[nodiscard]] bool holdsTextThenImage(QString* title) const
    {
        return test::waitUntil(
            [&] {
                *title = test::windowName(window);
                return title->startsWith(QStringLiteral("field:TI:"));
            },
            30s);
    }

    QString window;

private:
    static Path page(test::TempDir& files, const QString& name)
    {
        return files.write(name + QStringLiteral("/index.html"), R"(<meta charset=utf-8><title>start</title>
<h1 style="font: bold 56px sans-serif; margin: 40px">INVOICE TOTAL 4200</h1>
<div id=ed contenteditable style="border: 1px solid #888; min-height: 300px; font: 20px sans-serif; margin: 40px"></div>
<script>
const ed = document.getElementById('ed');
ed.focus();
new MutationObserver(() => {
  let order = '';
  const walk = (node) => {
    for (const c of node.childNodes) {
      if (c.nodeType === 3 && c.textContent.trim()) { if (!order.endsWith('T')) order += 'T'; }
      else if (c.nodeName === 'IMG') order += 'I';
      else walk(c);
    }
  };
  walk(ed);
  document.title = 'field:' + order + ':' + ed.innerText.trim();
}).observe(ed, {childList: true, subtree: true, characterData: true});
</script>)");
    }

    test::Shown m_chromium;
};

/// The desktop's clipboard manager, which reads every new copy for its history as soon as it is made.
class ClipboardManager {
public:
    ClipboardManager() : m_manager(QStringLiteral("xfce4-clipman"), {}) {}
    /// Whether it runs: a copy is read by it without anybody pasting. A copy made before it watched is never
    /// read, so copies are made until one is.
    [[nodiscard]] bool reads()
    {
        return test::waitUntil([] { return readCopy(); }, 60s);
    }

private:
    static bool readCopy()
    {
        QProcess copy;
        copy.setProcessChannelMode(QProcess::MergedChannels);
        copy.start(QStringLiteral("xclip"),
                   {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet")});
        if (!copy.waitForStarted())
            return false;
        copy.write("copied before the take");
        copy.closeWriteChannel();
        QByteArray said;
        const bool read = test::waitUntil(
            [&] {
                copy.waitForReadyRead(50);
                said += copy.readAll();
                return said.contains("request number 2");
            },
            2s);
        copy.kill();
        copy.waitForFinished();
        return read;
    }

    test::Shown m_manager;
};

/// The time the last paste waited for its words to be fetched, from its log line.
std::optional<int> lastFetchWait(const QString& log)
{
    static const QRegularExpression line(QStringLiteral(R"(dictation: paste fetched=\w+ after (\d+)ms)"));
    std::optional<int> ms;
    for (auto it = line.globalMatch(log); it.hasNext();)
        ms = it.next().captured(1).toInt();
    return ms;
}

} // namespace

TEST_F(InkInTheProgram, TheMarksFollowTheWordsIntoARichTextField)
{
    const Path wav = speech(QStringLiteral("total"), QStringLiteral("This total looks wrong to me."));
    RichField field(*s_files, QStringLiteral("page"));
    const auto b = field.focused();
    ASSERT_TRUE(b);
    const auto capture = takeWithInk(wav, [&] {
        // A ring around the heading above the field.
        EXPECT_TRUE(test::drawRing(QPoint(b->x() + 330, b->y() + 215), 300, 60));
    });
    ASSERT_TRUE(capture);
    QString title;
    const bool arrived = field.holdsTextThenImage(&title);
    test::screenshot(QStringLiteral("program-ink-in-chromium"));
    EXPECT_TRUE(arrived) << "the field holds " << title.toStdString() << "\n" << s_app->log().toStdString();
    EXPECT_TRUE(title.contains(QStringLiteral("total"), Qt::CaseInsensitive)) << title.toStdString();
    const auto session = finishedSession(*capture);
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->annotations.front().text.value_or(QString()).contains(QStringLiteral("INVOICE")));
}

TEST_F(InkInTheProgram, WithTheDesktopsClipboardManagerRunningTheMarksStillFollowTheWords)
{
    ClipboardManager manager;
    ASSERT_TRUE(manager.reads()) << "the clipboard manager never read a copy";
    const Path wav = speech(QStringLiteral("managed"), QStringLiteral("This total looks wrong to me."));
    RichField field(*s_files, QStringLiteral("managed"));
    const auto b = field.focused();
    ASSERT_TRUE(b);
    const int pasted = s_app->log().count(QStringLiteral("dictation: ink pasted"));
    const int tooLate = s_app->log().count(QStringLiteral("too-late"));
    const auto capture =
        takeWithInk(wav, [&] { EXPECT_TRUE(test::drawRing(QPoint(b->x() + 330, b->y() + 215), 300, 60)); });
    ASSERT_TRUE(capture);
    QString title;
    const bool arrived = field.holdsTextThenImage(&title);
    test::screenshot(QStringLiteral("program-ink-with-clipboard-manager"));
    const QString log = s_app->log();
    EXPECT_TRUE(arrived) << "the field holds " << title.toStdString() << "\n" << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("dictation: ink pasted")), pasted + 1) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("too-late")), tooLate) << log.toStdString();
    // The manager's own reading is no paste; the browser's fetch is, and the paste goes on soon after it.
    const auto waited = lastFetchWait(log);
    ASSERT_TRUE(waited) << log.toStdString();
    EXPECT_LT(*waited, 1500) << log.toStdString();
}

namespace {

bool xFailed = false;

/// Whether the X server keeps the top-level window's contents off screen: only then has it a pixmap to name.
bool redirected(uint32_t window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    xFailed = false;
    auto* before = XSetErrorHandler([](Display*, XErrorEvent*) {
        xFailed = true;
        return 0;
    });
    const Pixmap pixmap = XCompositeNameWindowPixmap(display, window);
    XSync(display, False);
    const bool named = !xFailed;
    if (named)
        XFreePixmap(display, pixmap);
    XSync(display, False);
    XSetErrorHandler(before);
    XCloseDisplay(display);
    return named;
}

/// Two monitors side by side, the primary one on the right: the desktop's origin lies on the left monitor, away
/// from the primary's. The program is launched once they are in place.
class InkOnTwoMonitors : public InkInTheProgram {
protected:
    static void SetUpTestSuite()
    {
        QString size;
        ASSERT_TRUE(test::run(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")}, &size));
        const QStringList wh = size.split(u' ');
        ASSERT_EQ(wh.size(), 2);
        s_half = wh[0].toInt() / 2;
        const QString height = wh[1];
        const QString geometry = QStringLiteral("%1/250x%2/250+%3+0").arg(s_half).arg(height);
        ASSERT_TRUE(test::run(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("*right"),
                                                         geometry.arg(s_half), QStringLiteral("screen")}));
        ASSERT_TRUE(test::run(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("left"),
                                                         geometry.arg(0), QStringLiteral("none")}));
        InkInTheProgram::SetUpTestSuite();
    }
    static void TearDownTestSuite()
    {
        InkInTheProgram::TearDownTestSuite();
        (void)test::run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("left")});
        (void)test::run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("right")});
    }
    static int s_half;
};

int InkOnTwoMonitors::s_half = 0;

} // namespace

TEST_F(InkOnTwoMonitors, AMarkOnThePrimaryMonitorNamesAndShowsTheWindowUnderIt)
{
    const Path note = s_files->write(QStringLiteral("right.txt"), "QUARTERLY BUDGET\nInvoices are late\n");
    const Path wav = speech(QStringLiteral("monitors"), QStringLiteral("Please check the budget before Friday."));
    // On the left monitor, where a point taken from the primary's corner would land, stands another window.
    test::Shown decoy(QStringLiteral("xterm"),
                      {QStringLiteral("-T"), QStringLiteral("decoy"), QStringLiteral("-geometry"),
                       QStringLiteral("70x30+40+60"), QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                       QStringLiteral("echo SECOND WINDOW; exec sleep 600")});
    ASSERT_FALSE(test::firstWindow({QStringLiteral("--name"), QStringLiteral("decoy")}).isEmpty());
    test::Shown editor(QStringLiteral("mousepad"), {QStringLiteral("--disable-server"), note});
    const QString editorWindow = test::firstWindow({QStringLiteral("--name"), QStringLiteral("right.txt")});
    ASSERT_FALSE(editorWindow.isEmpty());
    ASSERT_TRUE(test::placeWindow(editorWindow, QRect(s_half + 40, 60, 640, 420), true));
    ASSERT_TRUE(test::waitForFocus(QStringLiteral("right.txt"), 20s));
    ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+End")}));

    // Where the editor is, in the desktop's own coordinates: the pointer's.
    const auto frame = test::windowFrame(editorWindow);
    ASSERT_TRUE(frame);
    const int x = frame->x(), y = frame->y();
    ASSERT_GE(x, s_half);
    // The windows keep their contents off screen for the stills of a take only.
    XScreenCapture screen;
    std::optional<ScreenWindow> decoyWindow;
    ASSERT_TRUE(test::waitUntil(
        [&] { return (decoyWindow = test::windowTitled(screen, QStringLiteral("decoy"))).has_value(); }));
    EXPECT_FALSE(redirected(decoyWindow->id)) << "no take runs";
    const auto capture = takeWithInk(wav, [&] {
        EXPECT_TRUE(redirected(decoyWindow->id)) << "a take runs";
        EXPECT_TRUE(test::drawRing(QPoint(x + 185, y + 60), 170, 45));
        test::screenshot(QStringLiteral("program-ink-on-two-monitors"));
    });
    ASSERT_TRUE(capture);
    const auto session = finishedSession(*capture);
    ASSERT_TRUE(session);
    ASSERT_EQ(session->annotations.size(), 1u);
    const SessionAnnotation& mark = session->annotations.front();
    EXPECT_EQ(mark.app, QStringLiteral("Mousepad"));
    EXPECT_TRUE(mark.window.contains(QStringLiteral("right.txt"))) << mark.window.toStdString();
    const QString seen = mark.text.value_or(QString());
    EXPECT_TRUE(seen.contains(QStringLiteral("QUARTERLY"), Qt::CaseInsensitive)) << seen.toStdString();
    EXPECT_FALSE(seen.contains(QStringLiteral("SECOND"), Qt::CaseInsensitive)) << seen.toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return !redirected(decoyWindow->id); })) << "the take's stills are taken";
    test::keepCapture(*capture, QStringLiteral("program-ink-on-two-monitors"));
}
