/*
 * Stands in for a person at an X11 desktop by running command-line tools: xdotool for keys,
 * pointer and window queries, ImageMagick for pictures of the screen, paplay and sox for sound.
 * Most of it goes through run(), which blocks until the tool ends; startTalking and Shown instead
 * leave a process running that a QProcess owns. A window changes some time after the command that
 * asked for it, so the window functions poll until the desktop shows the result. Person keeps a
 * folder of spoken clips, each made once and played again when its sentence returns.
 */
#include "support/Person.h"

#include "base/Files.h"
#include "support/Speaking.h"
#include "support/Waiting.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace tolva::test {

bool run(const QString& program, const QStringList& arguments, QString* output, std::chrono::milliseconds timeout)
{
    QProcess process;
    process.start(program, arguments);
    // A program that could not be started ends up here as well as one that ran too long. The
    // second wait collects the killed process before its QProcess goes away. `output` is left
    // untouched on this path.
    if (!process.waitForFinished(static_cast<int>(scaled(timeout).count()))) {
        process.kill();
        process.waitForFinished(2000);
        return false;
    }
    // Filled whatever the exit code, so a caller may use what a failing program printed, as
    // firstWindow does.
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool xdotool(const QStringList& arguments) { return run(QStringLiteral("xdotool"), arguments); }

QStringList words(const QString& text)
{
    // Everything but letters, digits and apostrophes separates words: "Don't stop, 3 times!" gives
    // don't, stop, 3, times.
    return text.toLower().split(QRegularExpression(QStringLiteral("[^\\p{L}\\p{N}']+")), Qt::SkipEmptyParts);
}

bool soundsLike(const QStringList& heard, const QStringList& said)
{
    // The word edit distance, one row at a time.
    std::vector<qsizetype> row(size_t(said.size()) + 1);
    // Before any heard word, reaching the first j said words costs j, one for each word left out.
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = qsizetype(j);
    for (qsizetype i = 1; i <= heard.size(); ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= said.size(); ++j) {
            // The value from the row before is saved ahead of being overwritten, as it is the
            // diagonal of the next column.
            const qsizetype above = row[size_t(j)];
            // The cheapest of three: the heard word is an extra one, the said word was left out,
            // or the two stand against each other, free when equal.
            row[size_t(j)] =
                std::min({above + 1, row[size_t(j - 1)] + 1, diagonal + (heard[i - 1] == said[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    // The allowance is at least one word, so short sentences get one too: up to 15 words allow 1
    // error, 16 to 23 allow 2. "open a door" for "open the door" is one error and passes. An empty
    // `said` never matches.
    return !said.isEmpty() && row.back() <= std::max<qsizetype>(1, said.size() / 8);
}

// ---- Eyes ------------------------------------------------------------------------------------------------------

QString focusedWindow()
{
    QString window;
    return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}, &window) ? window : QString();
}

QString windowName(const QString& window)
{
    QString name;
    return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window}, &name) ? name : QString();
}

QString focusedWindowName()
{
    const QString window = focusedWindow();
    // With no focused window there is no number to ask a name for.
    return window.isEmpty() ? QString() : windowName(window);
}

bool waitForFocus(const QString& title, std::chrono::milliseconds timeout)
{
    return waitUntil([&] { return focusedWindowName().contains(title); }, timeout);
}

QString firstWindow(const QStringList& search)
{
    // A program makes and drops helper windows while it starts, which can end one search early: search again.
    QString found;
    (void)waitUntil(
        [&] {
            QString all;
            (void)run(QStringLiteral("xdotool"), QStringList{QStringLiteral("search")} + search, &all);
            // The search prints one window number per line, and the first is taken. The result of
            // run() is ignored because only the printed text decides.
            found = all.section(u'\n', 0, 0).trimmed();
            return !found.isEmpty();
        },
        std::chrono::seconds(40));
    return found;
}

std::optional<QRect> windowFrame(const QString& window)
{
    QString shell;
    if (window.isEmpty() || !run(QStringLiteral("xdotool"),
                                 {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}, &shell))
        return std::nullopt;
    // Lines of NAME=VALUE.
    QHash<QString, int> values;
    // "X=105" is stored as 105 under X. A name missing from the output reads as 0 below.
    for (const QString& line : shell.split(u'\n'))
        values.insert(line.section(u'=', 0, 0), line.section(u'=', 1).toInt());
    return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                 values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
}

bool placeWindow(const QString& window, const QRect& frame, bool activate)
{
    // A window can exist before it is mapped, and a move made then may be undone when the window
    // manager places it.
    const auto shown = [&] {
        QString info;
        return run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}, &info) &&
               info.contains(QStringLiteral("Map State: IsViewable"));
    };
    // The border and the title bar that the window manager draws stand between the corner asked for and the
    // window's own area.
    constexpr int decoration = 64;
    // For a corner asked at (100, 100), a window read at (105, 130) stands there, while one at
    // (90, 100) or (170, 100) does not. The size may exceed the one asked for but not fall short
    // of it.
    const auto standsThere = [&] {
        const auto now = windowFrame(window);
        // A window may keep a size larger than asked, its least.
        return now && now->width() >= frame.width() && now->height() >= frame.height() && now->x() >= frame.x() &&
               now->y() >= frame.y() && now->x() - frame.x() <= decoration && now->y() - frame.y() <= decoration;
    };
    const auto move = [&] {
        return xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), window, QString::number(frame.width()),
                        QString::number(frame.height()), QStringLiteral("windowmove"), QStringLiteral("--sync"), window,
                        QString::number(frame.x()), QString::number(frame.y())});
    };
    if (window.isEmpty() || !waitUntil(shown, std::chrono::seconds(20)))
        return false;
    // Looks before it moves, so a window already in place is left alone, and looks again after
    // each move. Every round that finds it elsewhere moves it once more, until the time is up.
    if (!waitUntil([&] { return standsThere() || (move() && standsThere()); }, std::chrono::seconds(20)))
        return false;
    return !activate || xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
}

double brightestAt(int x, int y, int size)
{
    // The process id keeps test programs that run at the same time from overwriting each other's
    // picture.
    const QString shot =
        Paths::join(QDir::tempPath(), QStringLiteral("tolva-screen-%1.png").arg(QCoreApplication::applicationPid()));
    if (!run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot}))
        return -1;
    QString value;
    // ImageMagick wants the size and then the top left corner: x 100, y 50 and size 16 become
    // "16x16+92+42".
    const QString area = QStringLiteral("%1x%1+%2+%3").arg(size).arg(x - size / 2).arg(y - size / 2);
    if (!run(QStringLiteral("convert"),
             {shot, QStringLiteral("-crop"), area, QStringLiteral("-format"), QStringLiteral("%[fx:maxima]"),
              QStringLiteral("info:")},
             &value))
        return -1;
    // Tells an answer that is not a number from a truly black square, as both convert to 0.
    bool ok = false;
    const double brightest = value.toDouble(&ok);
    return ok ? brightest : -1;
}

Path shotsFolder() { return qEnvironmentVariable("TOLVA_TEST_SHOTS", QDir::tempPath()); }

void screenshot(const QString& name)
{
    // A window of this process paints on its own event loop, and the server shows it a moment later.
    (void)waitUntil([] { return false; }, std::chrono::milliseconds(300));
    (void)run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                         Paths::join(shotsFolder(), name + QStringLiteral(".png"))});
}

void keepCapture(const Path& capture, const QString& name)
{
    // The old copy has to go first: cp -r into a folder that exists would put the new one inside
    // it instead of replacing it.
    const Path kept = Paths::join(shotsFolder(), name + QStringLiteral(".tolva"));
    (void)Files::removeTree(kept);
    (void)run(QStringLiteral("cp"), {QStringLiteral("-r"), capture, kept});
}

// ---- Hands -----------------------------------------------------------------------------------------------------

bool clickAt(QPoint at)
{
    // One xdotool run makes the whole gesture, and its pause gives the window under the pointer
    // time to notice the move before the click.
    return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("click"), QStringLiteral("1")});
}

bool drawRing(QPoint centre, int rx, int ry, const std::function<void(int)>& during)
{
    // Forty steps of 9 degrees, starting to the right of the centre. As y grows downwards, the
    // ring goes clockwise on the screen: with ry 50, step 10 is 50 pixels below the centre, and
    // step 40 is back at the start, which closes the ring.
    const auto at = [&](int step) {
        const double angle = step * 2 * M_PI / 40;
        return QStringList{QStringLiteral("mousemove"), QString::number(int(centre.x() + rx * std::cos(angle))),
                           QString::number(int(centre.y() + ry * std::sin(angle)))};
    };
    // The key goes down well before the button, so that the press already belongs to the pen, and
    // the pointer is on the ring before the button is pressed.
    if (!xdotool(QStringList{QStringLiteral("keydown"), leftCtrl, QStringLiteral("sleep"), QStringLiteral("0.3")} +
                 at(0) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")}))
        return false;
    for (int step = 1; step <= 40; ++step) {
        if (during)
            during(step);
        if (!xdotool(at(step) + QStringList{QStringLiteral("sleep"), QStringLiteral("0.02")}))
            return false;
        // A pen in this process hears the moves on its main thread.
        QCoreApplication::processEvents();
    }
    // The reverse order of the start: the button comes up while the key is still held, so the
    // stroke ends as a pen stroke.
    return xdotool({QStringLiteral("mouseup"), QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.2"),
                    QStringLiteral("keyup"), leftCtrl});
}

// The ring spans half the frame's width and two thirds of its height: 800 by 600 gives radii of
// 200 and 200.
bool circle(const QRect& frame) { return drawRing(frame.center(), frame.width() / 4, frame.height() / 3); }

// ---- Voice -----------------------------------------------------------------------------------------------------

bool startTalking(QProcess& talk, const Path& clip)
{
    // The caller owns `talk` and has to keep it until the clip has played, as destroying a running
    // QProcess kills its program.
    talk.start(QStringLiteral("paplay"), {QStringLiteral("--device=speaker"), clip});
    return talk.waitForStarted();
}

// ASSERT_TRUE returns only from the method it stands in. The test is marked as failed, but its
// body goes on unless it checks for that; the same holds for the other key methods.
void Person::pressHoldKey()
{
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("--delay"), QStringLiteral("0"), rightCtrl}));
}

void Person::releaseHoldKey() { ASSERT_TRUE(xdotool({QStringLiteral("keyup"), rightCtrl})); }

void Person::tapHoldKey()
{
    // Press and release share one xdotool run, so that starting a second process does not lengthen
    // the tap.
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), rightCtrl, QStringLiteral("sleep"), QStringLiteral("0.1"),
                         QStringLiteral("keyup"), rightCtrl}));
}

void Person::key(const QString& name) { ASSERT_TRUE(xdotool({QStringLiteral("key"), name})) << name.toStdString(); }

Path Person::clip(const QString& sentence)
{
    // Made at the first clip and remembered, one folder per process.
    if (m_folder.isEmpty()) {
        m_folder =
            Paths::join(QDir::tempPath(), QStringLiteral("tolva-voice-%1").arg(QCoreApplication::applicationPid()));
        (void)Files::makeFolder(m_folder);
    }
    // A hash makes a short, valid file name of a sentence of any length and characters, and the
    // same sentence finds its clip again.
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(sentence.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
    const Path file = Paths::join(m_folder, name + QStringLiteral(".wav"));
    if (!Files::exists(file)) {
        EXPECT_TRUE(writeSpokenClip(file, sentence, 140)) << sentence.toStdString();
    }
    return file;
}

void Person::say(const QString& sentence) { EXPECT_TRUE(test::say(clip(sentence))) << sentence.toStdString(); }

void Person::sayAtAHeldLevel(const QString& sentence, double db)
{
    const Path plain = clip(sentence);
    // Drops ".wav" and adds the level, so each level has a file of its own: "ab.wav" at -20
    // becomes "ab-held--20.wav".
    const Path held = plain.chopped(4) + QStringLiteral("-held-%1.wav").arg(db);
    if (!Files::exists(held)) {
        // The level is changed in a copy, which leaves the plain clip as it was for say(). A
        // failed copy skips the change.
        EXPECT_TRUE(QFile::copy(plain, held) && holdLevel(held, db)) << sentence.toStdString();
    }
    EXPECT_TRUE(test::say(held)) << sentence.toStdString();
}

void Person::keepQuiet(double seconds)
{
    // Named by its length alone, so a file of 1.5 seconds is reused by later calls, and by later
    // runs that share the temporary folder.
    const Path file = Paths::join(QDir::tempPath(), QStringLiteral("tolva-quiet-%1.wav").arg(seconds));
    if (!Files::exists(file)) {
        // With -n sox reads no input, and trimming that from 0 to the given length writes just so
        // much silence, in one channel.
        EXPECT_TRUE(run(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"),
                                                QStringLiteral("-c"), QStringLiteral("1"), file, QStringLiteral("trim"),
                                                QStringLiteral("0"), QString::number(seconds)}));
    }
    EXPECT_TRUE(test::say(file));
}

Shown::Shown(const QString& program, const QStringList& arguments, const Path& home, const Path& output)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Each variable points to a folder inside `home` that bears the variable's own name. The rest
    // of the environment is passed on, since the program needs such things as the display from it.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        environment.insert(QString::fromLatin1(name), Paths::join(home, QString::fromLatin1(name)));
    m_process.setProcessEnvironment(environment);
    // All of this has to be set before start(), as a running process keeps the environment and
    // channels it began with. Merging sends errors and normal output into the one file.
    if (output.isEmpty()) {
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
    } else {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(output);
    }
    m_process.start(program, arguments);
    EXPECT_TRUE(m_process.waitForStarted(10000)) << program.toStdString();
}

void Shown::close()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Ends the program at once, without a chance to ask about unsaved work, and then waits so that
    // it is gone when this returns.
    m_process.kill();
    m_process.waitForFinished(5000);
}

} // namespace tolva::test
