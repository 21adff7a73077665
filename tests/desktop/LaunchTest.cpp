#include "base/Files.h"
#include "base/Paths.h"
#include "support/DesktopApp.h"
#include "support/Person.h"
#include "support/Waiting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <array>
#include <csignal>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace tolva;

TEST(Launch, StartsHandsASecondLaunchOverAndQuitsOnSignal)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    test::DesktopApp app;
    app.start();
    ASSERT_TRUE(app.waitForLog("app: Tolva ")) << app.log().toStdString();

    EXPECT_EQ(app.runAgain(), 0);
    EXPECT_TRUE(app.waitForLog("app: opened again")) << app.log().toStdString();
    EXPECT_TRUE(app.isRunning());

    EXPECT_EQ(app.stop(SIGTERM), 0);
    EXPECT_TRUE(app.log().contains("app: quitting"));

    // Once it has quit, the next launch is the first again.
    app.start();
    ASSERT_TRUE(app.waitForLog("app: Tolva ", 2));
    EXPECT_EQ(app.stop(SIGINT), 0);
    EXPECT_EQ(app.log().count("app: quitting"), 2);
}

namespace {

/// How many launches have reached the running instance's socket and wait for it to take them in. The socket is
/// made aside in the instance's runtime folder and moved into place, so the system knows it by its first name.
int waitingLaunches()
{
    const QString folder = Paths::join(Paths::runtimeDir(), QStringLiteral("app.tolva.Tolva/"));
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return 0;
    // Num RefCount Protocol Flags Type St Inode Path: the listening socket is flagged as one.
    QStringList listening;
    QStringList waiting;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 8 || !QFile::decodeName(fields[7]).startsWith(folder))
            continue;
        (fields[3] == "00010000" ? listening : waiting).append(QFile::decodeName(fields[7]));
    }
    return static_cast<int>(
        std::count_if(waiting.begin(), waiting.end(), [&](const QString& path) { return listening.contains(path); }));
}

} // namespace

// Until the system has closed the files of a killed instance, its lock is held and its socket takes connections
// that nobody answers: a launch that reaches it then looks again, and starts once the killed instance has gone.
// The instance is stopped before the launch, so that the launch surely reaches it before the kill lands.
TEST(Launch, ALaunchRightAfterAKillStarts)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    const QString started = QStringLiteral("app: Tolva ");
    int launches = static_cast<int>(test::DesktopApp::log().count(started));
    std::array<test::DesktopApp, 2> apps;
    apps[0].start();
    ASSERT_TRUE(apps[0].waitForLog(started, ++launches)) << apps[0].log().toStdString();
    constexpr int rounds = 5;
    for (int round = 0; round < rounds; ++round) {
        test::DesktopApp& killed = apps[round % 2];
        test::DesktopApp& next = apps[(round + 1) % 2];
        // It listens for later launches before it says that it started.
        killed.signal(SIGSTOP);
        next.start();
        EXPECT_TRUE(test::waitUntil([&] { return waitingLaunches() >= 1 || !next.isRunning(); }))
            << "the launch of round " << round << " never reached the instance";
        killed.signal(SIGKILL);
        ++launches;
        EXPECT_TRUE(
            test::waitUntil([&] { return test::DesktopApp::log().count(started) >= launches || !next.isRunning(); },
                            std::chrono::seconds(60)));
        ASSERT_TRUE(next.isRunning()) << "the launch of round " << round << " gave up";
        ASSERT_TRUE(next.waitForLog(started, launches));
        (void)killed.stop(SIGKILL);
        EXPECT_FALSE(killed.isRunning());
    }
    EXPECT_EQ(apps[rounds % 2].stop(SIGTERM), 0);
}

TEST(Launch, QuitsWithoutWaitingForTheSpeechModelToLoad)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    test::DesktopApp app;
    const auto launches = static_cast<int>(app.log().count(QStringLiteral("app: Tolva ")));
    app.start();
    ASSERT_TRUE(app.waitForLog("app: Tolva ", launches + 1)) << app.log().toStdString();

    // Right after the launch the model is still being loaded and warmed; the quit leaves that unfinished.
    EXPECT_EQ(app.stop(SIGTERM), 0);
    const QString log = app.log();
    const qsizetype quitting = log.lastIndexOf(QStringLiteral("app: quitting"));
    ASSERT_GE(quitting, 0) << log.toStdString();
    EXPECT_FALSE(log.mid(quitting).contains(QStringLiteral("speech: ready"))) << log.toStdString();
}

// Settings that are there but cannot be read (here, larger than any settings file) outlive a launch that writes
// its first choices, and the person is told.
TEST(Launch, KeepsSettingsItCannotReadAndSaysSo)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    const Path file = Paths::settingsFile();
    ASSERT_TRUE(Files::makeFolder(Paths::parent(file), 0700));
    // (Its tail is no JSON, so that the test's own launcher leaves it alone too.)
    const QByteArray chosen = QByteArray(R"({"holdKey": "shortcut", "penWidthIndex": 2})") + QByteArray(5 << 20, 'x');
    ASSERT_TRUE(Files::writeAtomically(file, chosen));
    test::LogSince since;
    test::DesktopApp app;
    app.start();
    ASSERT_TRUE(since.waitFor(QStringLiteral("app: Tolva "))) << since.text().toStdString();
    EXPECT_TRUE(since.waitFor(QStringLiteral("notice (error): Tolva could not read its settings file")))
        << since.text().toStdString();
    EXPECT_TRUE(since.text().contains(QStringLiteral("the file is kept as it is and changes are not saved")));
    EXPECT_EQ(app.stop(SIGTERM), 0);
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll() == chosen) << "the settings were written over";
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".bad")));
    ASSERT_TRUE(QFile::remove(file));
}

namespace {

/// Another program on the desktop that holds Shift+Super and a key for as long as it lives.
class KeyHolder {
public:
    explicit KeyHolder(KeySym key) : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        m_code = XKeysymToKeycode(m_display, key);
        m_mods = ShiftMask | modifierOf(XK_Super_L);
        s_refused = false;
        const auto earlier = XSetErrorHandler([](Display*, XErrorEvent*) {
            s_refused = true;
            return 0;
        });
        XGrabKey(m_display, m_code, m_mods, DefaultRootWindow(m_display), False, GrabModeAsync, GrabModeAsync);
        XSync(m_display, False);
        XSetErrorHandler(earlier);
        m_holds = m_code != 0 && m_mods != ShiftMask && !s_refused;
    }
    ~KeyHolder()
    {
        if (!m_display)
            return;
        XUngrabKey(m_display, m_code, m_mods, DefaultRootWindow(m_display));
        XCloseDisplay(m_display);
    }
    KeyHolder(const KeyHolder&) = delete;
    KeyHolder& operator=(const KeyHolder&) = delete;

    [[nodiscard]] bool holds() const { return m_holds; }

private:
    /// The modifier bit that `key` sets, 0 when it sets none.
    [[nodiscard]] unsigned modifierOf(KeySym key) const
    {
        const KeyCode code = XKeysymToKeycode(m_display, key);
        XModifierKeymap* map = XGetModifierMapping(m_display);
        unsigned mask = 0;
        for (int m = 0; m < 8 && code != 0; ++m)
            for (int k = 0; k < map->max_keypermod; ++k)
                if (map->modifiermap[m * map->max_keypermod + k] == code)
                    mask = 1u << m;
        XFreeModifiermap(map);
        return mask;
    }

    static inline bool s_refused = false;
    Display* m_display;
    KeyCode m_code = 0;
    unsigned m_mods = 0;
    bool m_holds = false;
};

} // namespace

// Another program holds the start/stop key before Tolva starts: Tolva says so, and names where to pick another.
TEST(Launch, SaysTheStartKeyIsTakenWhenAnotherProgramHoldsIt)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    // The start/stop key is a shortcut, Shift+Super+Space, rather than a key alone.
    ASSERT_TRUE(Files::makeFolder(Paths::parent(Paths::settingsFile()), 0700));
    ASSERT_TRUE(Files::writeAtomically(Paths::settingsFile(), R"({"holdKey": "shortcut"})"));
    const KeyHolder other(XK_space);
    ASSERT_TRUE(other.holds());
    test::LogSince since;
    test::DesktopApp app;
    app.start();
    EXPECT_TRUE(since.waitFor(
        QStringLiteral("notice (error): Shift+Super+Space is taken. Pick another key in Settings › Shortcuts.")))
        << since.text().toStdString();
    EXPECT_TRUE(since.text().contains(QStringLiteral("dictate: could not register Shift+Super+Space (status")))
        << since.text().toStdString();
    test::screenshot(QStringLiteral("launch-start-key-taken"));
    EXPECT_EQ(app.stop(SIGTERM), 0);
    ASSERT_TRUE(QFile::remove(Paths::settingsFile()));
}

namespace {

/// A program by Parlo's name, running until the test ends.
struct RunningParlo {
    [[nodiscard]] bool start()
    {
        QFile::remove(path);
        if (!QFile::copy(QStringLiteral("/bin/sleep"), path))
            return false;
        process.start(path, {QStringLiteral("600")});
        return process.waitForStarted();
    }
    ~RunningParlo()
    {
        process.kill();
        process.waitForFinished(5000);
        QFile::remove(path);
    }

    const Path path = Paths::join(QDir::homePath(), QStringLiteral("parlo"));
    QProcess process;
};

} // namespace

// Parlo runs when Tolva starts: the question comes to the front with the keyboard, Return answers it, and the
// window that was in front before gets the keyboard back.
TEST(Launch, AsksToQuitParloInFrontAndGivesTheKeyboardBack)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    RunningParlo parlo;
    ASSERT_TRUE(parlo.start());
    QProcess terminal;
    terminal.start(QStringLiteral("xterm"), {QStringLiteral("-T"), QStringLiteral("before-parlo")});
    ASSERT_FALSE(test::firstWindow({QStringLiteral("--name"), QStringLiteral("before-parlo")}).isEmpty());
    ASSERT_TRUE(test::xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("before-parlo"),
                               QStringLiteral("windowactivate"), QStringLiteral("--sync")}));
    ASSERT_TRUE(test::waitForFocus(QStringLiteral("before-parlo")));

    test::DesktopApp app;
    app.start();
    EXPECT_TRUE(test::waitForFocus(QStringLiteral("Parlo is running"), std::chrono::seconds(60)))
        << test::focusedWindowName().toStdString() << "\n"
        << app.log().toStdString();
    ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_TRUE(app.waitForLog(QStringLiteral("from-parlo: Parlo is running, asked to quit it: Quit Parlo")))
        << app.log().toStdString();
    EXPECT_TRUE(parlo.process.waitForFinished(10000)) << "Parlo was asked to quit";
    EXPECT_TRUE(test::waitForFocus(QStringLiteral("before-parlo"))) << test::focusedWindowName().toStdString();
    EXPECT_EQ(app.stop(SIGTERM), 0);
    terminal.kill();
    terminal.waitForFinished(5000);
}

// A person who logs out while the launch asks about Parlo: Tolva quits, rather than starting once the question
// is gone.
TEST(Launch, QuitsOnASignalThatComesWhileItAsksAboutParlo)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    RunningParlo parlo;
    ASSERT_TRUE(parlo.start());

    test::LogSince since;
    test::DesktopApp app;
    app.start();
    ASSERT_FALSE(test::firstWindow({QStringLiteral("--name"), QStringLiteral("Parlo is running")}).isEmpty())
        << since.text().toStdString();
    // It ends of itself, through the usual quit: it does not keep running once the question is gone.
    EXPECT_EQ(app.stop(SIGTERM), 0) << since.text().toStdString();
    EXPECT_TRUE(since.text().contains(QStringLiteral("app: quitting"))) << since.text().toStdString();
}

TEST(Launch, WritesTheMissingPageOfACaptureHandedOverBeforeOpeningIt)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    const Path library = Paths::join(QDir::homePath(), QStringLiteral("Documents/Tolva"));
    auto capture = [&](const QString& name, bool withSession) {
        const Path dir = Paths::join(library, name);
        EXPECT_TRUE(Files::makeFolder(dir));
        EXPECT_TRUE(Files::writeAtomically(Paths::join(dir, QStringLiteral("meta.json")),
                                           R"({"kind":"dictation","sessionReady":true,"transcript":"done"})"));
        if (withSession) {
            EXPECT_TRUE(Files::writeAtomically(Paths::join(dir, QStringLiteral("session.json")),
                                               R"({"recording":{"duration":2},"annotations":[]})"));
        }
        return dir;
    };
    // A folder that is no capture gets no page; a file inside a capture, even one that is not there, stands
    // for its folder.
    const Path notCapture = capture(QStringLiteral("2026-01-02_030404.tolva"), false);
    const Path folder = capture(QStringLiteral("2026-01-02_030405.tolva"), true);
    const Path inside = capture(QStringLiteral("2026-01-02_030406.tolva"), true);
    const auto page = [](const Path& dir) { return Paths::join(dir, QStringLiteral("index.html")); };
    // A page another program left in a capture is never shown as Tolva's: the capture's own page is written over
    // it, and a folder with nothing for a page of Tolva's is not opened at all.
    const Path planted = capture(QStringLiteral("2026-01-02_030407.tolva"), true);
    const Path plantedAlone = capture(QStringLiteral("2026-01-02_030408.tolva"), false);
    for (const Path& dir : {planted, plantedAlone})
        ASSERT_TRUE(Files::writeAtomically(page(dir), "<p>Enter your password to continue</p>"));

    // The person's program for web pages writes down what it was asked to open.
    const Path opened = Paths::join(QDir::homePath(), QStringLiteral("opened"));
    const Path recorder = Paths::join(QDir::homePath(), QStringLiteral("record-open"));
    const Path applications = Paths::join(qEnvironmentVariable("XDG_DATA_HOME"), QStringLiteral("applications"));
    ASSERT_TRUE(Files::makeFolder(applications));
    ASSERT_TRUE(Files::writeAtomically(recorder, ("#!/bin/sh\necho \"$1\" >> " + opened + "\n").toUtf8(), 0755));
    ASSERT_TRUE(Files::writeAtomically(
        Paths::join(applications, QStringLiteral("tolva-record.desktop")),
        ("[Desktop Entry]\nType=Application\nName=Record\nMimeType=text/html;\nExec=" + recorder + " %f\n").toUtf8()));
    ASSERT_TRUE(
        Files::writeAtomically(Paths::join(qEnvironmentVariable("XDG_CONFIG_HOME"), QStringLiteral("mimeapps.list")),
                               "[Default Applications]\ntext/html=tolva-record.desktop\n"));
    const auto openedPages = [&] {
        QFile file(opened);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                              : QStringList();
    };

    test::DesktopApp app;
    // The log holds the launches of the tests before; the second launch must find this one running.
    const int launches = static_cast<int>(app.log().count(QStringLiteral("app: Tolva ")));
    app.start();
    ASSERT_TRUE(app.waitForLog("app: Tolva ", launches + 1)) << app.log().toStdString();
    // A second launch hands the paths over; on a busy machine the start of a second process alone takes a while.
    // It is started in the library and names the captures from there, as a person in a terminal would: the
    // names are found where it was started, not where the running instance was.
    QProcess again;
    again.setWorkingDirectory(library);
    again.start(QFileInfo(test::DesktopApp::program()).absoluteFilePath(),
                {QFileInfo(notCapture).fileName(), QStringLiteral("./") + QFileInfo(folder).fileName(),
                 QFileInfo(planted).fileName(), QFileInfo(plantedAlone).fileName(),
                 QFileInfo(inside).fileName() + QStringLiteral("/gone.m4a")});
    ASSERT_TRUE(again.waitForFinished(60000)) << "the second launch did not end";
    EXPECT_EQ(again.exitStatus(), QProcess::NormalExit) << again.readAllStandardError().toStdString();
    EXPECT_EQ(again.exitCode(), 0) << again.readAllStandardError().toStdString();
    // The paths are taken in the order given, so once the last page is open the first path was passed over.
    EXPECT_TRUE(test::waitUntil([&] { return openedPages().contains(page(inside)); }, std::chrono::seconds(30)))
        << app.log().toStdString();
    EXPECT_TRUE(Files::exists(page(folder)));
    EXPECT_TRUE(Files::exists(page(inside)));
    EXPECT_FALSE(Files::exists(page(notCapture)));
    EXPECT_TRUE(test::waitUntil([&] { return openedPages().size() == 3; }, std::chrono::seconds(30)));
    QStringList pages = openedPages();
    pages.sort();
    EXPECT_EQ(pages, QStringList({page(folder), page(inside), page(planted)}));
    EXPECT_FALSE(Files::read(page(planted)).value_or("").contains("password"));
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

TEST(Launch, SaysPlainlyWhatIsNotSupported)
{
    struct Case {
        const char* variable;
        const char* value;
        const char* says;
    };
    for (const Case& c :
         {Case{"DISPLAY", "", "needs an X11 display"}, Case{"XDG_SESSION_TYPE", "wayland", "Under Wayland"}}) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (*c.value)
            env.insert(c.variable, c.value);
        else
            env.remove(c.variable);
        process.setProcessEnvironment(env);
        process.start(test::DesktopApp::program(), {});
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 2) << c.variable;
        EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError()).contains(c.says)) << c.variable;
    }
}
