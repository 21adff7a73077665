#pragma once

#include "base/Paths.h"

#include <QProcess>
#include <QStringList>

#include <chrono>
#include <vector>

namespace tolva::test {

/// Runs a program to its end; whether it succeeded, with its standard output trimmed.
bool runs(const QString& program, const QStringList& arguments, QString* output = nullptr);

/// The words of a text, folded to lower case, without its punctuation: the recogniser and the clean-up choose
/// their own punctuation and capitals.
[[nodiscard]] QStringList words(const QString& text);

/// Whether `heard` holds the words of `said` in their order, allowing the recogniser one word in eight
/// misheard, left out or added; a sentence of another take, or one out of its turn, is far more.
[[nodiscard]] bool soundsLike(const QStringList& heard, const QStringList& said);

/// A person at the test desktop: their hands on the real keyboard and mouse (XTEST, through xdotool) and their
/// voice, spoken clips played into the sink that the default microphone hears.
class Person {
public:
    /// The hold key, Right Ctrl, by its key code.
    static inline const QString holdKey = QStringLiteral("105");

    void pressHoldKey();
    void releaseHoldKey();
    /// A quick press and release of the hold key.
    void tapHoldKey();
    void key(const QString& name);
    void click(int x, int y);

    /// Speaks `sentence` and returns once it has been said; the clip is made on first use.
    void say(const QString& sentence);
    /// Speaks `sentence` with its sound held at `db` throughout, words and gaps alike (`test::holdLevel`).
    void sayAtAHeldLevel(const QString& sentence, double db);
    /// Plays silence for about `seconds`, as a person who says nothing.
    void keepQuiet(double seconds);

    /// The title of the window with the keyboard focus.
    [[nodiscard]] static QString focusedWindowName();
    [[nodiscard]] static QString focusedWindow();

    /// The brightest pixel, from 0 to 1, of the square of `size` centred on (`x`, `y`) on the screen now; -1
    /// when the screen could not be read.
    [[nodiscard]] static double brightestAt(int x, int y, int size = 16);
    /// Saves a picture of the whole screen under `name`, into TOLVA_TEST_SHOTS or the temporary folder.
    static void screenshot(const QString& name);

private:
    [[nodiscard]] Path clip(const QString& sentence);
    Path m_folder;
};

/// Mousepad on a file of its own, with the focus, as the editor a person dictates into.
class Editor {
public:
    explicit Editor(const Path& file);
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    /// Whether the editor has come up and holds the focus.
    [[nodiscard]] bool focused() const;
    /// Gives the editor the focus again.
    [[nodiscard]] bool focus();
    /// Empties the editor and its file.
    [[nodiscard]] bool clear();
    /// Waits until the saved file sounds like `expected`; the words it last held.
    [[nodiscard]] bool holds(const QStringList& expected, QStringList* saved,
                             std::chrono::milliseconds timeout = std::chrono::seconds(30));
    /// Saves and gives the words the file holds now.
    [[nodiscard]] QStringList saved();

private:
    Path m_file;
    QProcess m_process;
    QString m_window;
};

/// The take lines of the program's log, for one run's takes.
struct TakeLines {
    struct Take {
        QString id;
        QStringList ends; ///< how it ended, once per end line
    };
    /// The takes in the order they started, and every take that has an end line.
    [[nodiscard]] static std::vector<Take> read(const QString& log);
    /// The ways the take that started `index`th (from 0) ended.
    [[nodiscard]] static QStringList endsOf(const QString& log, int index);
    [[nodiscard]] static int started(const QString& log);
    /// Whether every take of the log has exactly one end line.
    [[nodiscard]] static bool eachEndedOnce(const QString& log);
};

} // namespace tolva::test
