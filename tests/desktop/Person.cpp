/*
 * Plays a user at a Linux desktop by running command-line programs, and checks what came of it.
 * `runs` is the base: key presses, clicks, focus queries, silent clips and screen pictures all go
 * through it, mostly to xdotool. Sentences become WAV files kept in the temporary folder and
 * played from there. `Editor` finds its window by title, then learns its text by pressing Ctrl+S
 * and reading the file back, so it needs the keyboard focus for that. `TakeLines` works on log
 * text alone.
 */
#include "Person.h"

#include "base/Files.h"
#include "support/Speaking.h"
#include "support/Waiting.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

namespace tolva::test {

bool runs(const QString& program, const QStringList& arguments, QString* output)
{
    QProcess process;
    process.start(program, arguments);
    // A program that could not be started ends here too. `output` is then left as it was, whereas
    // a program that ends with an error code still fills it.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(2000);
        return false;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QStringList words(const QString& text)
{
    // Letters, digits and the straight apostrophe make up words, everything else separates them:
    // "Don't stop, 3 times!" gives don't, stop, 3, times.
    return text.toLower().split(QRegularExpression(QStringLiteral("[^\\p{L}\\p{N}']+")), Qt::SkipEmptyParts);
}

bool soundsLike(const QStringList& heard, const QStringList& said)
{
    // The word edit distance, one row at a time.
    std::vector<qsizetype> row(size_t(said.size()) + 1);
    // With nothing heard yet, reaching the first j said words costs j missing words.
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = qsizetype(j);
    for (qsizetype i = 1; i <= heard.size(); ++i) {
        // `diagonal` keeps the previous row's value one column to the left, which the single row
        // has already overwritten when the next column needs it.
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= said.size(); ++j) {
            const qsizetype above = row[size_t(j)];
            row[size_t(j)] =
                std::min({above + 1, row[size_t(j - 1)] + 1, diagonal + (heard[i - 1] == said[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    // The division rounds down: up to 15 said words allow one edit, 16 allow two, 24 allow three.
    // An empty `said` matches nothing.
    return !said.isEmpty() && row.back() <= std::max<qsizetype>(1, said.size() / 8);
}

namespace {

void xdotool(const QStringList& arguments)
{
    // ASSERT_TRUE leaves only this helper, so the failure is recorded and the calling method
    // carries on.
    ASSERT_TRUE(runs(QStringLiteral("xdotool"), arguments)) << arguments.join(QLatin1Char(' ')).toStdString();
}

} // namespace

void Person::pressHoldKey()
{
    xdotool({QStringLiteral("keydown"), QStringLiteral("--delay"), QStringLiteral("0"), holdKey});
}

void Person::releaseHoldKey() { xdotool({QStringLiteral("keyup"), holdKey}); }

void Person::tapHoldKey()
{
    // One xdotool run does the whole chain, so the key is down for about 0.1 s, without the start
    // of a second process added to it.
    xdotool({QStringLiteral("keydown"), holdKey, QStringLiteral("sleep"), QStringLiteral("0.1"),
             QStringLiteral("keyup"), holdKey});
}

void Person::key(const QString& name) { xdotool({QStringLiteral("key"), name}); }

void Person::click(int x, int y)
{
    // The pause lets the window under the pointer notice the move before the button goes down.
    xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("sleep"),
             QStringLiteral("0.2"), QStringLiteral("click"), QStringLiteral("1")});
}

Path Person::clip(const QString& sentence)
{
    // The folder is made at the first clip and carries the process id, so test programs running
    // side by side keep their clips apart.
    if (m_folder.isEmpty()) {
        m_folder =
            Paths::join(QDir::tempPath(), QStringLiteral("tolva-voice-%1").arg(QCoreApplication::applicationPid()));
        (void)Files::makeFolder(m_folder);
    }
    // The name comes from the sentence's hash, so the same sentence finds its clip again and any
    // characters in it stay out of the file name.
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
    // `chopped(4)` takes off ".wav": abc.wav at -30 becomes abc-held--30.wav. The level is set on
    // this copy, which leaves the plain clip for `say`.
    const Path held = plain.chopped(4) + QStringLiteral("-held-%1.wav").arg(db);
    if (!Files::exists(held)) {
        EXPECT_TRUE(QFile::copy(plain, held) && holdLevel(held, db)) << sentence.toStdString();
    }
    EXPECT_TRUE(test::say(held)) << sentence.toStdString();
}

void Person::keepQuiet(double seconds)
{
    // Named by its length alone, so later runs can reuse it: 2.5 gives tolva-quiet-2.5.wav.
    const Path file = Paths::join(QDir::tempPath(), QStringLiteral("tolva-quiet-%1.wav").arg(seconds));
    if (!Files::exists(file)) {
        EXPECT_TRUE(
            runs(QStringLiteral("sox"),
                 {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                  QStringLiteral("1"), file, QStringLiteral("trim"), QStringLiteral("0"), QString::number(seconds)}));
    }
    EXPECT_TRUE(test::say(file));
}

QString Person::focusedWindow()
{
    // Stays empty when xdotool prints nothing; the callers take that as no focused window.
    QString window;
    (void)runs(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}, &window);
    return window;
}

QString Person::focusedWindowName()
{
    const QString window = focusedWindow();
    if (window.isEmpty())
        return {};
    QString name;
    (void)runs(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window}, &name);
    return name;
}

double Person::brightestAt(int x, int y, int size)
{
    const QString shot =
        Paths::join(QDir::tempPath(), QStringLiteral("tolva-screen-%1.png").arg(QCoreApplication::applicationPid()));
    if (!runs(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot}))
        return -1;
    QString value;
    // ImageMagick wants the top left corner: size 16 around (100, 50) is 16x16+92+42.
    const QString area = QStringLiteral("%1x%1+%2+%3").arg(size).arg(x - size / 2).arg(y - size / 2);
    if (!runs(QStringLiteral("convert"),
              {shot, QStringLiteral("-crop"), area, QStringLiteral("-format"), QStringLiteral("%[fx:maxima]"),
               QStringLiteral("info:")},
              &value))
        return -1;
    // Text that is no number would convert to 0, which is also a black square; `ok` keeps the two
    // apart.
    bool ok = false;
    const double brightest = value.toDouble(&ok);
    return ok ? brightest : -1;
}

void Person::screenshot(const QString& name)
{
    // A picture that fails is passed over and does not fail the test.
    const QString folder = qEnvironmentVariable("TOLVA_TEST_SHOTS", QDir::tempPath());
    (void)runs(QStringLiteral("import"),
               {QStringLiteral("-window"), QStringLiteral("root"), Paths::join(folder, name + QStringLiteral(".png"))});
}

// ---- Editor ----------------------------------------------------------------------------------------------------

Editor::Editor(const Path& file) : m_file(file)
{
    // The file has to exist before the editor opens it, so that Ctrl+S later writes to it without
    // asking for a name.
    EXPECT_TRUE(Files::writeAtomically(m_file, QByteArray()));
    // Without the server the window belongs to this very process, which the destructor can then
    // end.
    m_process.start(QStringLiteral("mousepad"), {QStringLiteral("--disable-server"), m_file});
    const QString title = Paths::lastComponent(m_file);
    (void)waitUntil(
        [&] {
            if (!Person::focusedWindowName().contains(title))
                return false;
            // Set only once the focused title holds the file's name. If that does not happen in 20
            // seconds it stays empty, and `focused` and `focus` answer false.
            m_window = Person::focusedWindow();
            return true;
        },
        std::chrono::seconds(20));
}

Editor::~Editor()
{
    m_process.terminate();
    // Asks first, then kills after five seconds; the last wait collects the process before the
    // QProcess member is destroyed.
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(2000);
}

// The check for empty matters: a failed focus query is empty as well and would otherwise equal a
// window that was never found.
bool Editor::focused() const { return !m_window.isEmpty() && Person::focusedWindow() == m_window; }

bool Editor::focus()
{
    if (m_window.isEmpty())
        return false;
    // Activation is asked for again at each poll, until the focus query confirms it.
    return waitUntil([&] {
        (void)runs(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_window});
        return focused();
    });
}

bool Editor::clear()
{
    if (!focus())
        return false;
    (void)runs(QStringLiteral("xdotool"),
               {QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("key"), QStringLiteral("BackSpace")});
    // Each poll saves again, so success means that the file, too, has no words left.
    return waitUntil([&] { return saved().isEmpty(); });
}

// The key goes to whichever window has the focus, and xdotool does not wait for the save to
// finish. A single read can thus be behind the editor, which is why `clear` and `holds` poll. An
// unreadable file gives no words.
QStringList Editor::saved()
{
    (void)runs(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+s")});
    const auto text = Files::read(m_file);
    return text ? words(QString::fromUtf8(*text)) : QStringList{};
}

bool Editor::holds(const QStringList& expected, QStringList* last, std::chrono::milliseconds timeout)
{
    // Lives outside the lambda so that `last` receives the words of the final poll on a timeout as
    // well.
    QStringList now;
    const bool found = waitUntil(
        [&] {
            now = saved();
            return soundsLike(now, expected);
        },
        timeout);
    if (last)
        *last = now;
    return found;
}

// ---- Take lines ------------------------------------------------------------------------------------------------

std::vector<TakeLines::Take> TakeLines::read(const QString& log)
{
    static const QRegularExpression line(QStringLiteral("dictation: take #(\\S+) (start|end) (\\S+)"));
    std::vector<Take> takes;
    // Maps a take's id to its place in `takes`; an index stays valid when the vector grows.
    std::map<QString, size_t> where;
    for (auto match = line.globalMatch(log); match.hasNext();) {
        const auto m = match.next();
        const QString id = m.captured(1);
        auto found = where.find(id);
        // The first line with an id adds its take, be it a start or an end. Start 7, start 9, end
        // 7 gives 7 with one end, then 9 with none.
        if (found == where.end()) {
            found = where.emplace(id, takes.size()).first;
            takes.push_back({id, {}});
        }
        if (m.captured(2) == u"end")
            takes[found->second].ends.append(m.captured(3));
    }
    return takes;
}

QStringList TakeLines::endsOf(const QString& log, int index)
{
    const auto takes = read(log);
    // An index out of range and a take that has not ended both give an empty list.
    return index >= 0 && size_t(index) < takes.size() ? takes[size_t(index)].ends : QStringList{};
}

int TakeLines::started(const QString& log)
{
    // Counts start lines, not ids, so a take known only by its end line is left out here though
    // `read` lists it.
    return static_cast<int>(log.count(QRegularExpression(QStringLiteral("dictation: take #\\S+ start "))));
}

bool TakeLines::eachEndedOnce(const QString& log)
{
    const auto takes = read(log);
    // True for a log without takes, so a test that expects some has to check `started` as well.
    return std::all_of(takes.begin(), takes.end(), [](const Take& take) { return take.ends.size() == 1; });
}

} // namespace tolva::test
