#include "base/Clock.h"
#include "base/Files.h"
#include "base/Paths.h"
#include "keys/FnKey.h"
#include "linux/input/XInputKeyEvents.h"
#include "linux/input/XLayoutNamer.h"
#include "support/DesktopApp.h"
#include "support/Dictating.h"
#include "support/LogText.h"
#include "support/Person.h"
#include "support/Speaking.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace tolva;
using namespace std::chrono_literals;

namespace {

using test::leftCtrl;
using test::LogSince;
using test::rightCtrl;
using test::xdotool;

/// Another program that shows exactly what reached it: a terminal in raw mode whose input goes to a file, so
/// Ctrl-A arrives as the byte 1 and Escape as 27.
class Witness {
public:
    Witness()
    {
        m_file = Paths::join(m_dir.path(), QStringLiteral("typed"));
        m_title = QStringLiteral("witness-%1").arg(QCoreApplication::applicationPid());
        m_terminal.start(QStringLiteral("xterm"),
                         {QStringLiteral("-T"), m_title, QStringLiteral("-e"), QStringLiteral("sh"),
                          QStringLiteral("-c"), QStringLiteral("stty raw -echo; exec cat > '%1'").arg(m_file)});
    }
    ~Witness()
    {
        m_terminal.kill();
        m_terminal.waitForFinished(5000);
    }

    /// Waits until the terminal listens and has the keyboard.
    [[nodiscard]] bool ready()
    {
        if (!m_terminal.waitForStarted(10000) || !test::waitUntil([&] { return Files::exists(m_file); }))
            return false;
        const QString window = test::firstWindow({QStringLiteral("--name"), m_title});
        return !window.isEmpty() && xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    }

    [[nodiscard]] QByteArray typed() const { return Files::read(m_file).value_or(QByteArray()); }
    [[nodiscard]] bool waitFor(const QByteArray& bytes) const
    {
        return test::waitUntil([&] { return typed() == bytes; }, 10s);
    }

private:
    test::TempDir m_dir;
    Path m_file;
    QString m_title;
    QProcess m_terminal;
};

/// Waits until `times` takes have ended since the moment of `log`: a tap or a hold starts a real capture, and the
/// next press would stop it rather than begin a hold of its own.
bool waitForEnds(const LogSince& log, int times)
{
    return test::waitUntil([&] { return test::TakeLines::ended(log.text()) >= times; }, 60s);
}

/// A window that notes every key event that reaches it, modifiers and releases included, as a program sees them.
class KeyWitness {
public:
    KeyWitness()
    {
        m_title = QStringLiteral("keys-%1").arg(QCoreApplication::applicationPid());
        m_process.start(QStringLiteral("stdbuf"),
                        {QStringLiteral("-oL"), QStringLiteral("xev"), QStringLiteral("-event"),
                         QStringLiteral("keyboard"), QStringLiteral("-name"), m_title});
    }
    ~KeyWitness()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    [[nodiscard]] bool ready()
    {
        if (!m_process.waitForStarted(10000))
            return false;
        const QString window = test::firstWindow({QStringLiteral("--name"), m_title});
        return !window.isEmpty() && xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    }
    /// The key events seen so far, as "press 105" and "release 105" with the X key code.
    [[nodiscard]] QStringList seen()
    {
        m_output += m_process.readAllStandardOutput();
        QStringList events;
        static const QRegularExpression event(
            QStringLiteral(R"((KeyPress|KeyRelease) event[^\n]*\n[^\n]*\n[^\n]*keycode (\d+))"));
        for (auto it = event.globalMatch(QString::fromUtf8(m_output)); it.hasNext();) {
            const auto match = it.next();
            events << (match.captured(1) == u"KeyPress" ? QStringLiteral("press ") : QStringLiteral("release ")) +
                          match.captured(2);
        }
        return events;
    }
    /// Types a plain key and waits until it has arrived: everything sent before it has arrived too.
    [[nodiscard]] bool mark(const QString& key, const QString& keycode)
    {
        return xdotool({QStringLiteral("key"), key}) &&
               test::waitUntil([&] { return seen().contains(QStringLiteral("release ") + keycode); });
    }

private:
    QString m_title;
    QProcess m_process;
    QByteArray m_output;
};

void writeSettings(const QByteArray& json)
{
    const Path folder = Paths::join(qEnvironmentVariable("XDG_CONFIG_HOME"), QStringLiteral("Tolva"));
    ASSERT_TRUE(Files::makeFolder(folder));
    ASSERT_TRUE(Files::writeAtomically(Paths::join(folder, QStringLiteral("settings.json")), json));
}

/// Launches the program with the keys of a fresh home, and waits until it watches them.
void startWithTheKeysOfAFreshHome(test::DesktopApp& app)
{
    writeSettings("{}");
    app.start();
    ASSERT_TRUE(app.waitForLog(QStringLiteral("hold-key: Right Ctrl, hold to capture Right Ctrl, draw on Ctrl, "
                                              "intercepting")))
        << app.log().toStdString();
}

} // namespace

TEST(KeysOnTheDesktop, HoldsTapsChordsAndEscapeInTheRunningProgram)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    test::DesktopApp app;
    startWithTheKeysOfAFreshHome(app);
    if (::testing::Test::HasFatalFailure())
        return;
    Witness witness;
    ASSERT_TRUE(witness.ready());
    const LogSince log;
    const QString down = QStringLiteral("hold-key: hold down");

    // A short press of the hold key is one hold that ends as a tap.
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), rightCtrl, QStringLiteral("sleep"), QStringLiteral("0.2"),
                         QStringLiteral("keyup"), rightCtrl}));
    ASSERT_TRUE(log.waitFor(QStringLiteral("hold-key: hold up tap"))) << log.text().toStdString();
    ASSERT_TRUE(waitForEnds(log, 1)) << log.text().toStdString();

    // A long hold is one hold that stops, even with a key repeating in it after its first half second: the
    // repeats reach the terminal as Ctrl-X, one after another, and turn nothing into taps.
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), rightCtrl, QStringLiteral("sleep"), QStringLiteral("0.6"),
                         QStringLiteral("keydown"), QStringLiteral("x"), QStringLiteral("sleep"), QStringLiteral("1"),
                         QStringLiteral("keyup"), QStringLiteral("x"), QStringLiteral("keyup"), rightCtrl}));
    ASSERT_TRUE(log.waitFor(QStringLiteral("hold-key: hold up stop"))) << log.text().toStdString();
    EXPECT_EQ(log.count(down), 2) << log.text().toStdString();
    EXPECT_EQ(log.count(QStringLiteral("hold-key: hold up tap")), 1) << log.text().toStdString();
    ASSERT_TRUE(waitForEnds(log, 2)) << log.text().toStdString();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("k")}));
    ASSERT_TRUE(test::waitUntil([&] { return witness.typed().endsWith('k'); }));
    const QByteArray repeats = witness.typed();
    EXPECT_GE(repeats.size(), 4) << "the keyboard repeats";
    EXPECT_EQ(repeats, QByteArray(repeats.size() - 1, '\x18') + 'k');

    // The right Ctrl key still makes chords: the terminal gets Ctrl-A, and the hold is cancelled.
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), rightCtrl, QStringLiteral("key"), QStringLiteral("a"),
                         QStringLiteral("keyup"), rightCtrl}));
    ASSERT_TRUE(log.waitFor(QStringLiteral("hold-key: hold up cancel"))) << log.text().toStdString();
    EXPECT_TRUE(witness.waitFor(repeats + "\x01")) << witness.typed().toHex().toStdString();
    ASSERT_TRUE(waitForEnds(log, 3)) << log.text().toStdString();

    // Escape, not wanted, reaches the terminal; afterwards no modifier is left down: "b" is a plain "b".
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape"), QStringLiteral("key"), QStringLiteral("b")}));
    EXPECT_TRUE(witness.waitFor(repeats + "\x01\x1b"
                                          "b"))
        << witness.typed().toHex().toStdString();
    EXPECT_EQ(log.count(down), 3);
    EXPECT_EQ(log.count(QStringLiteral("Escape taken")), 0);

    // Caps Lock and Num Lock change nothing.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock"), QStringLiteral("key"),
                         QStringLiteral("Num_Lock"), QStringLiteral("key"), rightCtrl, QStringLiteral("key"),
                         QStringLiteral("Caps_Lock"), QStringLiteral("key"), QStringLiteral("Num_Lock")}));
    ASSERT_TRUE(log.waitFor(QStringLiteral("hold-key: hold up tap"), 2)) << log.text().toStdString();

    // The left Ctrl key is no start key.
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), leftCtrl, QStringLiteral("key"), QStringLiteral("c"),
                         QStringLiteral("keyup"), leftCtrl, QStringLiteral("key"), QStringLiteral("d")}));
    EXPECT_TRUE(witness.waitFor(repeats + "\x01\x1b"
                                          "b\x03"
                                          "d"))
        << witness.typed().toHex().toStdString();
    EXPECT_EQ(log.count(down), 4);
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

TEST(KeysOnTheDesktop, AStartKeyTapAndTheShortcut)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    Witness witness;
    ASSERT_TRUE(witness.ready());

    // With nothing held to capture, a quick press of Right Ctrl is a tap of the start key, a long one is held alone.
    writeSettings(R"({"holdKey": "fn", "holdToCapture": "off"})");
    {
        test::DesktopApp app;
        app.start();
        ASSERT_TRUE(app.waitForLog(QStringLiteral("hold-key: Right Ctrl, hold to capture Off")));
        const LogSince log;
        ASSERT_TRUE(xdotool({QStringLiteral("key"), rightCtrl}));
        ASSERT_TRUE(log.waitFor(QStringLiteral("hold-key: start key tapped"))) << log.text().toStdString();
        ASSERT_TRUE(waitForEnds(log, 1)) << log.text().toStdString();
        ASSERT_TRUE(xdotool({QStringLiteral("keydown"), rightCtrl, QStringLiteral("sleep"), QStringLiteral("0.7"),
                             QStringLiteral("keyup"), rightCtrl}));
        ASSERT_TRUE(log.waitFor(QStringLiteral("hold-key: held alone, nothing starts"))) << log.text().toStdString();
        EXPECT_EQ(log.count(QStringLiteral("hold-key: start key tapped")), 1);
        EXPECT_EQ(app.stop(SIGTERM), 0);
    }

    // The shortcut set for both roles is registered once, as the hold shortcut; its repeats are no new presses.
    writeSettings(R"({"holdKey": "shortcut"})");
    test::DesktopApp app;
    app.start();
    ASSERT_TRUE(app.waitForLog(QStringLiteral("hold-key: Shortcut, hold to capture Shortcut")));
    const LogSince log;
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("shift+super+space")}));
    ASSERT_TRUE(log.waitFor(QStringLiteral("hold-key: shortcut hold up tap"))) << log.text().toStdString();
    ASSERT_TRUE(waitForEnds(log, 1)) << log.text().toStdString();
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("shift+super+space"), QStringLiteral("sleep"),
                         QStringLiteral("1.2"), QStringLiteral("keyup"), QStringLiteral("shift+super+space")}));
    ASSERT_TRUE(log.waitFor(QStringLiteral("hold-key: shortcut hold up stop"))) << log.text().toStdString();
    EXPECT_EQ(log.count(QStringLiteral("hold-key: shortcut hold down")), 2) << log.text().toStdString();
    // The shortcut is kept from the terminal, and nothing is left down.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("e")}));
    EXPECT_TRUE(witness.waitFor("e")) << witness.typed().toHex().toStdString();
    EXPECT_EQ(app.stop(SIGTERM), 0) << log.text().toStdString();
    writeSettings("{}");
}

TEST(KeysOnTheDesktop, AStalledMainThreadNeverHoldsTheKeyboard)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    XInputKeyEvents events;
    FnKey fn(events);
    int escapes = 0, downs = 0;
    std::vector<HoldEnd> ups;
    fn.wantsEsc = [] { return true; };
    fn.onEsc = [&] { ++escapes; };
    fn.onHoldDown = [&] { ++downs; };
    fn.onHoldUp = [&](HoldEnd end) { ups.push_back(end); };
    std::vector<double> inputTimes;
    fn.wantsInput = [] { return true; };
    fn.onInput = [&](double time) { inputTimes.push_back(time); };
    fn.start();
    ASSERT_TRUE(events.isRunning());
    Witness witness;
    ASSERT_TRUE(witness.ready());

    // Escape, wanted, is taken and kept from the terminal, its repeats too; the next key arrives.
    ASSERT_TRUE(
        xdotool({QStringLiteral("keydown"), QStringLiteral("Escape"), QStringLiteral("sleep"), QStringLiteral("0.8"),
                 QStringLiteral("keyup"), QStringLiteral("Escape"), QStringLiteral("key"), QStringLiteral("z")}));
    EXPECT_TRUE(witness.waitFor("z")) << witness.typed().toHex().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return escapes == 1; })) << escapes;

    // Caps Lock and Num Lock change nothing.
    ASSERT_TRUE(
        xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock"), QStringLiteral("key"), QStringLiteral("Num_Lock"),
                 QStringLiteral("key"), QStringLiteral("Escape"), QStringLiteral("key"), QStringLiteral("Caps_Lock"),
                 QStringLiteral("key"), QStringLiteral("Num_Lock"), QStringLiteral("key"), QStringLiteral("z")}));
    EXPECT_TRUE(witness.waitFor("zz")) << witness.typed().toHex().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return escapes == 2; })) << escapes;

    // While the main thread sleeps, keys reach the terminal all the same, a chord with Right Ctrl included.
    // Escape, Z, Caps Lock, Num Lock, Escape, Caps Lock, Num Lock, Z: the repeats of Escape are no input.
    const size_t inputsBefore = 8;
    ASSERT_TRUE(test::waitUntil([&] { return inputTimes.size() == inputsBefore; })) << inputTimes.size();
    std::atomic<bool> arrived{false};
    std::thread hands([&] {
        std::system("xdotool keydown 105 key a keyup 105 key Escape key q");
        for (int i = 0; i < 3000 && !arrived; ++i) {
            if (witness.typed() == QByteArray("zz\x01q"))
                arrived = true;
            std::this_thread::sleep_for(10ms);
        }
    });
    // The main thread stalls, away from its event loop, until the keys have reached the terminal (however long a
    // loaded machine takes to start xdotool), and a good while after.
    const double stallBegan = monotonicSeconds();
    while (!arrived && monotonicSeconds() - stallBegan < 30)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(1500ms);
    const double stallEnded = monotonicSeconds();
    const bool arrivedWhileStalled = arrived;
    hands.join();
    EXPECT_TRUE(arrivedWhileStalled) << witness.typed().toHex().toStdString();

    // The callbacks run once the main thread is back.
    EXPECT_TRUE(test::waitUntil([&] { return escapes == 3 && ups.size() == 1; }));
    EXPECT_EQ(downs, 1);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0], HoldEnd::cancel);

    // The keys' times are their own, on the monotonic clock, not the time the main thread got to them.
    ASSERT_TRUE(test::waitUntil([&] { return inputTimes.size() == inputsBefore + 3; })) << inputTimes.size();
    for (size_t i = inputsBefore; i < inputTimes.size(); ++i) {
        EXPECT_GT(inputTimes[i], stallBegan);
        EXPECT_LT(inputTimes[i], stallEnded - 1);
    }
    fn.stop();
    events.stop();
}

TEST(KeysOnTheDesktop, ThePenButtonAndItsKeysOnlyWhileWanted)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    XInputKeyEvents events;
    FnKey fn(events);
    bool recording = false;
    int begins = 0, moves = 0, ends = 0, undos = 0;
    fn.isRecording = [&] { return recording; };
    std::optional<Point> began, moved;
    fn.onPenBegin = [&](Point at) {
        ++begins;
        began = at;
    };
    fn.onPenMove = [&](Point at) {
        ++moves;
        moved = at;
    };
    fn.onPenEnd = [&] { ++ends; };
    fn.onPenUndo = [&] { ++undos; };
    fn.start();
    Witness witness;
    ASSERT_TRUE(witness.ready());

    // Not recording: Ctrl-Z reaches the terminal.
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), leftCtrl, QStringLiteral("key"), QStringLiteral("z"),
                         QStringLiteral("keyup"), leftCtrl}));
    EXPECT_TRUE(witness.waitFor("\x1a")) << witness.typed().toHex().toStdString();

    // Recording: a Ctrl drag is a stroke, and Ctrl-Z after it undoes it instead of reaching the terminal.
    recording = true;
    fn.refreshAnswers();
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("400")}));
    ASSERT_TRUE(
        xdotool({QStringLiteral("keydown"), leftCtrl, QStringLiteral("mousedown"), QStringLiteral("1"),
                 QStringLiteral("mousemove"), QStringLiteral("420"), QStringLiteral("410"), QStringLiteral("mousemove"),
                 QStringLiteral("440"), QStringLiteral("420"), QStringLiteral("mouseup"), QStringLiteral("1")}));
    EXPECT_TRUE(test::waitUntil([&] { return ends == 1; })) << begins << " " << moves << " " << ends;
    EXPECT_EQ(begins, 1);
    // The server merges the moves that come while the pointer waits for the grab's decision, so a slow reader
    // may be told of one move only; the last is where the pointer went.
    EXPECT_GE(moves, 1);
    // The stroke begins where the button went down, in screen points counted up from the bottom of the
    // 1080-pixel-high screen.
    EXPECT_EQ(began, (Point{400, 680}));
    EXPECT_EQ(moved, (Point{440, 660}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("z"), QStringLiteral("keyup"), leftCtrl,
                         QStringLiteral("key"), QStringLiteral("y")}));
    EXPECT_TRUE(witness.waitFor("\x1a"
                                "y"))
        << witness.typed().toHex().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return undos == 1; }));

    // A Ctrl-click that does not travel is handed back: the program under the pointer gets the click after all.
    QProcess clicks;
    clicks.start(QStringLiteral("xev"),
                 {QStringLiteral("-event"), QStringLiteral("button"), QStringLiteral("-event"),
                  QStringLiteral("keyboard"), QStringLiteral("-name"), QStringLiteral("clicks")});
    const QString window = test::firstWindow({QStringLiteral("--name"), QStringLiteral("clicks")});
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}));
    ASSERT_TRUE(xdotool(
        {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("40"), QStringLiteral("40")}));
    QByteArray seen;
    auto presses = [&] {
        seen += clicks.readAllStandardOutput();
        return seen.count("ButtonPress");
    };
    // A key typed while the button is down shows where its press went: held back, it has not arrived yet.
    auto keyPresses = [&] {
        presses();
        return seen.count("KeyPress event");
    };
    const auto keysBefore = keyPresses();
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), leftCtrl, QStringLiteral("mousedown"), QStringLiteral("1"),
                         QStringLiteral("key"), QStringLiteral("k")}));
    ASSERT_TRUE(test::waitUntil([&] { return keyPresses() >= keysBefore + 2; }))
        << "Ctrl and K; " << seen.toStdString();
    EXPECT_EQ(presses(), 0) << seen.toStdString();
    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1"), QStringLiteral("keyup"), leftCtrl}));
    EXPECT_TRUE(test::waitUntil([&] { return presses() == 1 && seen.count("ButtonRelease") == 1; }))
        << seen.toStdString();
    EXPECT_EQ(begins, 1) << "a click is no stroke";

    // Not recording, the pen's button is not grabbed at all.
    recording = false;
    fn.refreshAnswers();
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), leftCtrl, QStringLiteral("mousedown"), QStringLiteral("1"),
                         QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("90"),
                         QStringLiteral("90"), QStringLiteral("mouseup"), QStringLiteral("1"), QStringLiteral("keyup"),
                         leftCtrl}));
    EXPECT_TRUE(test::waitUntil([&] { return presses() == 2 && seen.count("ButtonRelease") == 2; }))
        << seen.toStdString();
    EXPECT_EQ(begins, 1);
    clicks.kill();
    clicks.waitForFinished(5000);
    fn.stop();
    events.stop();
}

// A Latin layout names the keys even while another is active; only a keyboard without one names them by its own.
TEST(KeysOnTheDesktop, StoredKeysAreKeyPositionsNamedAsTheLayoutShowsThem)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    struct Case {
        const char* layout;
        uint32_t keyCode;
        const char16_t* shows;
    };
    XLayoutNamer namer;
    for (const Case& c : {Case{"us", 6, u"z"}, Case{"us", 0, u"a"}, Case{"de", 6, u"y"}, Case{"de", 16, u"z"},
                          Case{"fr", 0, u"q"}, Case{"ru,us", 6, u"z"}, Case{"ru,de", 16, u"z"}, Case{"ru", 6, u"я"},
                          Case{"ru", 0, u"ф"}, Case{"us", 50, u"`"}}) {
        ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"), {QString::fromLatin1(c.layout)}), 0);
        EXPECT_EQ(namer.name(c.keyCode), QString::fromUtf16(c.shows)) << c.layout << " " << c.keyCode;
    }
    EXPECT_EQ(namer.name(49), std::nullopt) << "Space shows no character";
    EXPECT_EQ(namer.name(999), std::nullopt);
}

TEST(KeysOnTheDesktop, AKeptPressKeepsItsReleaseFromTheFocusedProgram)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    test::DesktopApp app;
    startWithTheKeysOfAFreshHome(app);
    if (::testing::Test::HasFatalFailure())
        return;
    KeyWitness witness;
    ASSERT_TRUE(witness.ready());
    ASSERT_TRUE(witness.mark(QStringLiteral("k"), QStringLiteral("45")));
    const LogSince log;

    // A tap of Right Ctrl starts a capture: neither its press nor its release reaches the program in front.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), rightCtrl}));
    ASSERT_TRUE(log.waitFor(QStringLiteral("hold-key: hold up tap"))) << log.text().toStdString();
    ASSERT_TRUE(log.waitFor(QStringLiteral("dictation: first sample"))) << log.text().toStdString();
    // Escape, taken to cancel it, is kept whole too.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(log.waitFor(QStringLiteral("Escape taken"))) << log.text().toStdString();
    ASSERT_TRUE(waitForEnds(log, 1)) << log.text().toStdString();
    ASSERT_TRUE(witness.mark(QStringLiteral("l"), QStringLiteral("46")));
    const QStringList seen = witness.seen();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("press 45"), QStringLiteral("release 45"), QStringLiteral("press 46"),
                                 QStringLiteral("release 46")}))
        << seen.join(u',').toStdString();

    // A chord in the press still reaches the program, Right Ctrl's release with it.
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), rightCtrl, QStringLiteral("key"), QStringLiteral("a"),
                         QStringLiteral("keyup"), rightCtrl}));
    ASSERT_TRUE(log.waitFor(QStringLiteral("hold-key: hold up cancel"))) << log.text().toStdString();
    ASSERT_TRUE(witness.mark(QStringLiteral("m"), QStringLiteral("58")));
    EXPECT_EQ(witness.seen().mid(4, 2), (QStringList{QStringLiteral("press 38"), QStringLiteral("release 38")}))
        << witness.seen().join(u',').toStdString();
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

TEST(KeysOnTheDesktop, WithCtrlVAsTheStartAndStopShortcutTolvasOwnPasteLands)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    test::TempDir dir;
    const Path speech = dir.file(QStringLiteral("speech.wav"));
    ASSERT_TRUE(test::writeSpokenClip(speech, QStringLiteral("Please send the report today."), 150));
    // Kept from a version that did not refuse it: the paste chord itself starts and stops captures.
    writeSettings(R"({"holdKey": "shortcut", "holdToCapture": "off", "shortcut.dictate": "9,4096"})");
    test::DesktopApp app;
    app.start();
    ASSERT_TRUE(app.waitForLog(QStringLiteral("hold-key: Shortcut, hold to capture Off"))) << app.log().toStdString();
    test::Editor editor(dir.file(QStringLiteral("note.txt")));
    ASSERT_TRUE(editor.focused());
    const LogSince log;

    // The person's Ctrl+V starts a capture and stops it; Tolva's own Ctrl+V then pastes the words.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+v")}));
    ASSERT_TRUE(log.waitFor(QStringLiteral("dictation: first sample"))) << log.text().toStdString();
    QProcess talk;
    ASSERT_TRUE(test::startTalking(talk, speech));
    ASSERT_TRUE(talk.waitForFinished(30000));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+v")}));
    ASSERT_TRUE(log.waitFor(QStringLiteral("dictation: insert sent"), 1, 120s)) << log.text().toStdString();
    QStringList saved;
    EXPECT_TRUE(editor.holds({QStringLiteral("please"), QStringLiteral("send"), QStringLiteral("the"),
                              QStringLiteral("report"), QStringLiteral("today")},
                             &saved))
        << saved.join(u' ').toStdString() << "\n"
        << log.text().toStdString();
    EXPECT_EQ(log.count(QStringLiteral("hold-key: shortcut tapped")), 2) << log.text().toStdString();
    EXPECT_EQ(test::TakeLines::started(log.text()), 1) << "the paste started no capture";
    EXPECT_EQ(app.stop(SIGTERM), 0);
    writeSettings("{}");
}
