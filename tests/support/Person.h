#pragma once

// A person at the test desktop (scripts/desktop): hands on the real keyboard and mouse (XTEST, through xdotool),
// eyes on the screen (xdotool's windows, screenshots) and a voice (clips played into the sink that the default
// microphone hears; support/Speaking.h makes them).
#include "base/Paths.h"

#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace tolva::test {

/// Runs a program to its end, killing it past `timeout`; true when it exited with 0. `output` gets its standard
/// output, trimmed.
bool run(const QString& program, const QStringList& arguments, QString* output = nullptr,
         std::chrono::milliseconds timeout = std::chrono::seconds(60));
bool xdotool(const QStringList& arguments);

/// The key codes of the two Ctrl keys, as xdotool is given them: the right one is held to capture, the left one
/// is the pen.
inline const QString rightCtrl = QStringLiteral("105");
inline const QString leftCtrl = QStringLiteral("37");

/// The words of a text, folded to lower case, without its punctuation: the recogniser and the clean-up choose
/// their own punctuation and capitals.
[[nodiscard]] QStringList words(const QString& text);
/// Whether `heard` holds the words of `said` in their order, allowing the recogniser one word in eight
/// misheard, left out or added; a sentence of another take, or one out of its turn, is far more.
[[nodiscard]] bool soundsLike(const QStringList& heard, const QStringList& said);

/// The X window number of the window with the keyboard focus; empty when there is none.
[[nodiscard]] QString focusedWindow();
/// The title of the window `window`; empty when it cannot be read.
[[nodiscard]] QString windowName(const QString& window);
/// The title of the window with the keyboard focus.
[[nodiscard]] QString focusedWindowName();
/// Waits until the focused window's title holds `title`.
[[nodiscard]] bool waitForFocus(const QString& title, std::chrono::milliseconds timeout = std::chrono::seconds(30));
/// The first window that `xdotool search` finds within a generous time; empty when none shows.
[[nodiscard]] QString firstWindow(const QStringList& search);
/// The frame of the window `window` on the desktop (y down), as the display server has it; nothing when it cannot
/// be read.
[[nodiscard]] std::optional<QRect> windowFrame(const QString& window);
/// Gives the window `window` the size of `frame` and moves it to its corner (desktop pixels, y down), then raises it
/// with the keyboard focus when `activate`. A window manager places a new window once it is shown, which can come
/// after a move made before; so this waits until the window is shown and moves it again until it stands there.
/// The frame as read after counts from inside the window's border and title bar, a little right of and below
/// the corner asked for, and a window may keep a least size larger than the one asked for.
[[nodiscard]] bool placeWindow(const QString& window, const QRect& frame, bool activate = false);

/// The brightest pixel, from 0 to 1, of the square of `size` centred on (`x`, `y`) on the screen now; -1
/// when the screen could not be read.
[[nodiscard]] double brightestAt(int x, int y, int size = 16);
/// Where pictures for a person to look at after a run are left: TOLVA_TEST_SHOTS, or the temporary folder the run
/// started with.
[[nodiscard]] Path shotsFolder();
/// Saves a picture of the whole screen as `name`.png in the shots folder, once this process's own windows have
/// had a moment to paint.
void screenshot(const QString& name);
/// Copies the capture folder `capture` into the shots folder as `name`.tolva, in place of the last run's copy, for a
/// person to look at its stills and records after the run.
void keepCapture(const Path& capture, const QString& name);

/// Moves the pointer to `at` (global, y down), lets it rest there a moment as a hand does, and clicks.
bool clickAt(QPoint at);
/// Draws a ring around `centre` (global, y down) with the pen: the left Ctrl key held while the mouse is dragged.
/// `during` runs before each of its steps.
bool drawRing(QPoint centre, int rx, int ry, const std::function<void(int)>& during = {});
/// Circles the middle of `frame` (global, y down) with the pen.
bool circle(const QRect& frame);

/// Starts playing `clip` into the speaker, where the microphone hears it, and returns at once.
bool startTalking(QProcess& talk, const Path& clip);

/// The person's hold key and voice. A failed step fails the test.
class Person {
public:
    void pressHoldKey();
    void releaseHoldKey();
    /// A quick press and release of the hold key.
    void tapHoldKey();
    void key(const QString& name);

    /// Speaks `sentence` and returns once it has been said; the clip is made on first use.
    void say(const QString& sentence);
    /// Speaks `sentence` with its sound held at `db` throughout, words and gaps alike (`test::holdLevel`).
    void sayAtAHeldLevel(const QString& sentence, double db);
    /// Plays silence for about `seconds`, as a person who says nothing.
    void keepQuiet(double seconds);

private:
    [[nodiscard]] Path clip(const QString& sentence);
    Path m_folder;
};

/// A program shown for the test, closed with it.
class Shown {
public:
    Shown(const QString& program, const QStringList& arguments) { m_process.start(program, arguments); }
    /// The program with its settings, data and cache in folders of its own inside `home`, so that it offers to
    /// restore nothing an earlier run left; what it prints goes to the file `output`, or is dropped.
    Shown(const QString& program, const QStringList& arguments, const Path& home, const Path& output = {});
    ~Shown() { close(); }
    Shown(const Shown&) = delete;
    Shown& operator=(const Shown&) = delete;
    void close();

private:
    QProcess m_process;
};

} // namespace tolva::test
