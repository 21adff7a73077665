// tolva-app-bench: the running program timed on the test desktop, as a person uses it. It holds the key with
// posted key events, talks through the sound server's speaker, and takes the words in an editor window of its
// own, so that every time is read on the one monotonic clock that the program's audio also uses.
//
//   scripts/desktop --lock -- build/bin/tolva-app-bench [--quick] [--trace]
//
// --quick takes fewer rounds; --trace prints each take's log lines with their times from the release, and the
// threads that ran at rest, and the private memory after each take by what it holds.
//
// Each figure is printed with its median and 95th percentile beside its goal. The program's log gives the
// moments only it knows: the capture time of a take's first sample, and the moment the recogniser gave its last
// words (the line is read as it is written), which parts the wait after the release into the recogniser's and the
// rest.

#include "WordErrors.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/Paths.h"

#include <QApplication>
#include <QDir>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <vector>

using namespace tolva;

namespace {

double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

QString number(double value, int decimals = 0) { return QString::number(value, 'f', decimals); }

void say(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

/// What is watched on every turn of the wait below, so that each change is timed when it happens.
std::function<void()>& watcher()
{
    static std::function<void()> watch;
    return watch;
}

/// Runs the event loop until `done` holds or `seconds` pass; the editor and the clipboard stay answered.
bool spinUntil(const std::function<bool()>& done, double seconds)
{
    const double end = now() + seconds;
    for (;;) {
        if (watcher())
            watcher()();
        if (done())
            break;
        if (now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(500);
    }
    return true;
}

void spinFor(double seconds)
{
    (void)spinUntil([] { return false; }, seconds);
}

/// The program's log as it grows, each line with the moment it was first read.
class LogTail {
public:
    struct Line {
        double time;
        QString text;
    };

    LogTail()
    {
        watcher() = [this] { poll(); };
    }
    ~LogTail() { watcher() = {}; }
    LogTail(const LogTail&) = delete;
    LogTail& operator=(const LogTail&) = delete;

    void skipToEnd()
    {
        poll();
        m_from = m_lines.size();
    }

    /// The first line from the mark on that matches, read no later than `seconds` from now.
    std::optional<Line> await(const QRegularExpression& pattern, double seconds)
    {
        std::optional<Line> found;
        (void)spinUntil(
            [&] {
                for (std::size_t i = m_from; i < m_lines.size(); ++i) {
                    if (pattern.match(m_lines[i].text).hasMatch()) {
                        found = m_lines[i];
                        return true;
                    }
                }
                return false;
            },
            seconds);
        return found;
    }

    void poll()
    {
        QFile file(Paths::logFile());
        if (!file.open(QIODevice::ReadOnly))
            return;
        if (file.size() < m_offset)
            m_offset = 0;
        file.seek(m_offset);
        const QByteArray bytes = file.readAll();
        const double at = now();
        m_partial += bytes;
        m_offset += bytes.size();
        qsizetype start = 0;
        for (qsizetype end = m_partial.indexOf('\n'); end >= 0; end = m_partial.indexOf('\n', start)) {
            m_lines.push_back({at, QString::fromUtf8(m_partial.mid(start, end - start))});
            start = end + 1;
        }
        m_partial.remove(0, start);
    }

    [[nodiscard]] QString since(std::size_t from) const
    {
        QString out;
        for (std::size_t i = from; i < m_lines.size(); ++i)
            out += m_lines[i].text + QLatin1Char('\n');
        return out;
    }
    [[nodiscard]] std::size_t mark() const { return m_from; }
    [[nodiscard]] std::vector<Line> linesSince(std::size_t from) const
    {
        return {m_lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, m_lines.size())), m_lines.end()};
    }

private:
    std::vector<Line> m_lines;
    std::size_t m_from = 0;
    qint64 m_offset = 0;
    QByteArray m_partial;
};

/// Keys posted through the X server as a keyboard's would be; each answer is the moment the server took it.
class Keys {
public:
    Keys() : m_display(XOpenDisplay(nullptr)) {}
    ~Keys()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Keys(const Keys&) = delete;
    Keys& operator=(const Keys&) = delete;

    [[nodiscard]] bool open() const { return m_display != nullptr; }
    double press() { return post(true); }
    double release() { return post(false); }

private:
    static constexpr unsigned rightCtrl = 105;
    double post(bool down)
    {
        XTestFakeKeyEvent(m_display, rightCtrl, down ? True : False, CurrentTime);
        XSync(m_display, False);
        return now();
    }
    Display* m_display;
};

/// The words a person wants typed, in a window of the bench's own, with the moment they last changed.
class Editor {
public:
    Editor()
    {
        m_edit.setWindowTitle(QStringLiteral("bench editor"));
        m_edit.resize(900, 500);
        QObject::connect(&m_edit, &QPlainTextEdit::textChanged, [this] { m_changed = now(); });
        m_edit.show();
        m_edit.activateWindow();
        m_edit.setFocus();
    }
    void clear()
    {
        m_edit.clear();
        m_changed = 0;
    }
    [[nodiscard]] double changed() const { return m_changed; }
    [[nodiscard]] QString text() const { return m_edit.toPlainText(); }
    [[nodiscard]] bool focused() const { return m_edit.isActiveWindow(); }
    void focus()
    {
        m_edit.activateWindow();
        m_edit.raise();
    }

private:
    QPlainTextEdit m_edit;
    double m_changed = 0;
};

QStringList words(const QString& text)
{
    return text.toLower().split(QRegularExpression(QStringLiteral("[^\\p{L}\\p{N}']+")), Qt::SkipEmptyParts);
}

/// Word errors of `heard` against `said`, as a share of the words said.
double wordErrors(const QString& said, const QString& heard)
{
    const qsizetype count = recognizer::clips::normalisedWords(said).size();
    return count == 0 ? 0.0
                      : static_cast<double>(recognizer::clips::wordErrors(said, heard)) / static_cast<double>(count);
}

/// A spoken recording and where its voice ends.
struct Speech {
    QString path;
    QString text;
    double duration = 0;
    double voiceEnd = 0;
};

const QStringList sentences{
    QStringLiteral("The weather was clear and cold when we left the house in the morning."),
    QStringLiteral("We walked along the river until the road turned toward the old mill."),
    QStringLiteral("A small boat was waiting at the bridge with two men and a dog on board."),
    QStringLiteral("They told us that the market in the next town opens early on Fridays."),
    QStringLiteral("By noon the sun was warm enough to sit outside and eat our lunch."),
    QStringLiteral("In the afternoon we visited the library and read about the history of the valley."),
    QStringLiteral("The last train home was full of children coming back from a football game."),
    QStringLiteral("Please send the report to the whole team before the meeting on Monday."),
    QStringLiteral("The garden needs water every evening while the summer lasts."),
    QStringLiteral("My brother bought a new bicycle and rides it to work every day."),
};

std::optional<Speech> readSpeech(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // espeak-ng writes plain 16-bit mono PCM; the samples follow the "data" chunk's header.
    const qsizetype data = bytes.indexOf("data");
    if (data < 0 || bytes.size() < 44)
        return std::nullopt;
    const auto rate = *reinterpret_cast<const quint32*>(bytes.constData() + 24);
    const auto* samples = reinterpret_cast<const qint16*>(bytes.constData() + data + 8);
    const qsizetype count = (bytes.size() - data - 8) / 2;
    qsizetype last = 0;
    for (qsizetype i = 0; i < count; ++i)
        if (std::abs(samples[i]) > 300)
            last = i;
    return Speech{path, text, static_cast<double>(count) / rate, static_cast<double>(last) / rate};
}

/// A recording of about `seconds` of continuous speech.
std::optional<Speech> makeSpeech(const QString& folder, double seconds, int shift)
{
    QString text;
    for (int i = 0; i < 100; ++i) {
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + sentences[(i + shift) % sentences.size()];
        // espeak-ng at 150 words a minute says about two and a half words a second.
        if (words(text).size() >= seconds * 2.4)
            break;
    }
    const QString path = Paths::join(folder, QStringLiteral("speech-%1-%2.wav").arg(number(seconds)).arg(shift));
    if (QProcess::execute(QStringLiteral("espeak-ng"),
                          {QStringLiteral("-s"), QStringLiteral("150"), QStringLiteral("-w"), path, text}) != 0)
        return std::nullopt;
    return readSpeech(path, text);
}

/// Plays a recording into the speaker the microphone hears; gives the moment it finished.
double play(const Speech& speech)
{
    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("speaker"), speech.path});
    (void)spinUntil([&] { return player.state() == QProcess::NotRunning; }, speech.duration + 30);
    return now();
}

struct Figures {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    [[nodiscard]] std::optional<double> rank(double share) const
    {
        if (values.empty())
            return std::nullopt;
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const auto at = static_cast<std::size_t>(std::ceil(share * static_cast<double>(sorted.size()))) - 1;
        return sorted[std::min(at, sorted.size() - 1)];
    }
    [[nodiscard]] std::optional<double> median() const
    {
        if (values.empty())
            return std::nullopt;
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
};

/// One row of the summary: the figure, its goal and whether its worst twentieth meets it: the 95th percentile
/// of a time, the 5th of a speed-up (`worst` 0.05).
void row(const QString& what, const Figures& f, const QString& unit, const QString& goal,
         const std::function<bool(double)>& meets, int decimals = 0, double worst = 0.95)
{
    const auto median = f.median();
    const auto p95 = f.rank(worst);
    const QString verdict = !p95          ? QStringLiteral("no figure")
                            : meets(*p95) ? QStringLiteral("met")
                                          : QStringLiteral("MISSED");
    say(QStringLiteral("%1 | %2 | %3 | %4 | n=%5 | %6")
            .arg(
                what.leftJustified(52),
                (median ? number(*median, decimals) + QLatin1Char(' ') + unit : QStringLiteral("-")).rightJustified(10),
                (p95 ? number(*p95, decimals) + QLatin1Char(' ') + unit : QStringLiteral("-")).rightJustified(10),
                goal.leftJustified(24))
            .arg(f.values.size())
            .arg(verdict));
}

/// The running program and what the system tells of it.
class App {
public:
    explicit App(LogTail& log) : m_log(log) {}
    ~App() { stop(); }

    double start()
    {
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_log.skipToEnd();
        const double at = now();
        m_process->start(Paths::join(QCoreApplication::applicationDirPath(), QStringLiteral("tolva-app")), {});
        m_process->waitForStarted(10000);
        return at;
    }
    void stop()
    {
        if (!m_process || m_process->state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(m_process->processId()), SIGTERM);
        if (!spinUntil([&] { return m_process->state() == QProcess::NotRunning; }, 20)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    [[nodiscard]] qint64 pid() const { return m_process ? m_process->processId() : 0; }

    /// Processor time used so far, in seconds.
    [[nodiscard]] double cpuSeconds() const
    {
        QFile file(QStringLiteral("/proc/%1/stat").arg(pid()));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray stat = file.readAll();
        // The fields after the command name, which may hold spaces, start after its closing parenthesis.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return 0;
        return (fields[11].toDouble() + fields[12].toDouble()) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

    /// Processor time of each thread so far, in clock ticks, by thread id and name.
    [[nodiscard]] std::map<QString, double> threadTicks() const
    {
        std::map<QString, double> out;
        const QString tasks = QStringLiteral("/proc/%1/task").arg(pid());
        for (const QString& id : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QByteArray stat =
                Files::read(Paths::join(tasks, id + QStringLiteral("/stat"))).value_or(QByteArray());
            const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
            const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
            if (open < 0 || fields.size() < 13)
                continue;
            out[id + QLatin1Char(' ') + QString::fromUtf8(stat.mid(open + 1, close - open - 1))] =
                fields[11].toDouble() + fields[12].toDouble();
        }
        return out;
    }

    /// Private memory in MB: the pages no other process shares.
    [[nodiscard]] double privateMb() const
    {
        QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid()));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        double kb = 0;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:"))
                kb += line.simplified().split(' ').value(1).toDouble();
        return kb / 1024.0;
    }

    /// The private memory by what it holds, as `tolva-recognizer-memory --pid` gives it.
    [[nodiscard]] QString privateByKind() const
    {
        QProcess memory;
        memory.start(Paths::join(QCoreApplication::applicationDirPath(), QStringLiteral("tolva-recognizer-memory")),
                     {QStringLiteral("--pid"), QString::number(pid())});
        memory.waitForFinished(10000);
        return QString::fromUtf8(memory.readAllStandardOutput()).simplified();
    }

    /// Whether the program has a recording stream open on the sound server.
    [[nodiscard]] bool microphoneOpen() const
    {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("source-outputs")});
        pactl.waitForFinished(10000);
        const QString out = QString::fromUtf8(pactl.readAllStandardOutput());
        return out.contains(QStringLiteral("application.process.id = \"%1\"").arg(pid()));
    }

private:
    LogTail& m_log;
    std::unique_ptr<QProcess> m_process;
};

QString library() { return Paths::join(QDir::homePath(), QStringLiteral("Documents/Tolva")); }

/// The newest capture folder.
QString newestCapture()
{
    const QStringList all = QDir(library()).entryList({QStringLiteral("*.tolva")}, QDir::Dirs, QDir::Name);
    return all.isEmpty() ? QString() : Paths::join(library(), all.last());
}

const QRegularExpression takeEnd(QStringLiteral("dictation: take #\\S+ end (\\S+)"));
const QRegularExpression firstSample(QStringLiteral("dictation: first sample .*taken at ([0-9.]+) s"));
const QRegularExpression lastWindow(QStringLiteral("speech: last window ([0-9.]+) s read in ([0-9]+) ms"));

/// One take as a person makes it: key down, talk, let go `after` seconds past the last word.
struct Take {
    double down = 0;
    std::optional<double> firstSample;
    double up = 0;
    std::optional<double> words;
    /// When the recogniser gave its last words, which its log line tells as it happens.
    std::optional<double> recognised;
    QString end;
    QString text;
};

class Bench {
public:
    Bench() : m_app(m_log) {}

    int run(bool quick, bool trace)
    {
        m_trace = trace;
        if (!m_keys.open()) {
            say(QStringLiteral("tolva-app-bench: no X display; run it through scripts/desktop"));
            return 2;
        }
        auto folder = Files::makePrivateTempFolder(QStringLiteral("tolva-app-bench-"));
        if (!folder || !prepareSettings())
            return 2;
        m_folder = *folder;
        describeMachine();

        const int launches = quick ? 2 : 5;
        const int shortTakes = quick ? 3 : 10;
        const int tenTakes = quick ? 2 : 5;
        const int sixtyTakes = quick ? 1 : 3;
        const int twentyTakes = quick ? 2 : 5;

        Figures ready, modelReady;
        for (int i = 0; i < launches; ++i) {
            const double started = m_app.start();
            const auto line = m_log.await(QRegularExpression(QStringLiteral("hold-key: .* hold to capture")), 30);
            if (line)
                ready.add((line->time - started) * 1000);
            if (const auto loaded = m_log.await(QRegularExpression(QStringLiteral("speech: ready in")), 60))
                modelReady.add((loaded->time - started) * 1000);
            m_app.stop();
        }
        Figures memory, restCpu, restAfterTakes;
        bool microphoneAtRest = false;
        const auto atRest = [&](Figures& cpu) {
            for (int i = 0; i < (quick ? 1 : 3); ++i) {
                const double used = m_app.cpuSeconds();
                const auto threads = m_app.threadTicks();
                const double from = now();
                spinFor(10);
                const double share = (m_app.cpuSeconds() - used) / (now() - from) * 100;
                cpu.add(share);
                microphoneAtRest = microphoneAtRest || m_app.microphoneOpen();
                if (share >= 0.5 || m_trace) {
                    QStringList busy;
                    for (const auto& [thread, ticks] : m_app.threadTicks())
                        if (const double ran = ticks - (threads.count(thread) ? threads.at(thread) : 0); ran > 0)
                            busy << QStringLiteral("%1: %2 ticks").arg(thread).arg(ran);
                    say(QStringLiteral("  at rest %1 %: %2").arg(number(share, 2), busy.join(QStringLiteral(", "))));
                }
            }
            memory.add(m_app.privateMb());
        };
        // At rest after a launch, once the model has loaded and nothing has been said.
        (void)m_app.start();
        (void)m_log.await(QRegularExpression(QStringLiteral("speech: ready in")), 60);
        spinFor(3);
        atRest(restCpu);
        m_app.stop();

        const bool pressedEarly = firstKeyAtHalfSecond();
        say(QStringLiteral("first key 500 ms after launch, while the model loads: %1")
                .arg(pressedEarly ? QStringLiteral("answered, words pasted") : QStringLiteral("NOT ANSWERED")));

        // A short sentence begun 100 ms after the press: the time of the first kept sample, and the first word.
        Figures toFirstSample;
        int clipped = 0;
        const auto banana = makeNamedSpeech(QStringLiteral("Banana bread is good for breakfast."));
        for (int i = 0; i < shortTakes && banana; ++i) {
            const Take take = makeTake(*banana, 0.3, 0.1);
            if (take.firstSample)
                toFirstSample.add((*take.firstSample - take.down) * 1000);
            if (words(take.text).value(0) != QLatin1String("banana")) {
                ++clipped;
                say(QStringLiteral("  clipped or lost: \"%1\" (%2)").arg(take.text, take.end));
            }
            memory.add(m_app.privateMb());
        }

        Figures recogniser, beyondWindow, release10, release60, release20, speedUp, liveErrors, fileErrors;
        const auto releaseTakes = [&](double seconds, int count, Figures& release, bool compare) {
            for (int i = 0; i < count; ++i) {
                const auto speech = makeSpeech(m_folder, seconds, i);
                if (!speech)
                    continue;
                const Take take = makeTake(*speech, 0.2, 0.3);
                memory.add(m_app.privateMb());
                if (m_trace)
                    say(QStringLiteral("  private memory %1 MB; %2")
                            .arg(number(memory.values.back()), m_app.privateByKind()));
                if (!take.words) {
                    say(QStringLiteral("  a %1 s take gave no words (%2)").arg(number(seconds), take.end));
                    continue;
                }
                const double ms = (*take.words - take.up) * 1000;
                release.add(ms);
                if (take.recognised) {
                    recogniser.add((*take.recognised - take.up) * 1000);
                    beyondWindow.add((*take.words - *take.recognised) * 1000);
                }
                liveErrors.add(wordErrors(speech->text, take.text) * 100);
                if (!compare)
                    continue;
                const auto file = transcribeAfter(Paths::join(newestCapture(), QStringLiteral("audio.m4a")));
                if (file) {
                    speedUp.add(file->first * 1000 / ms);
                    fileErrors.add(wordErrors(speech->text, file->second) * 100);
                }
            }
        };
        releaseTakes(10, tenTakes, release10, false);
        releaseTakes(60, sixtyTakes, release60, false);
        releaseTakes(20, twentyTakes, release20, true);
        // At rest again once the last paste is no longer followed (a minute).
        spinFor(quick ? 5 : 65);
        atRest(restAfterTakes);
        m_app.stop();

        say(QString());
        say(QStringLiteral("%1 | %2 | %3 | %4 | n | verdict (by the worst)")
                .arg(QStringLiteral("figure").leftJustified(52), QStringLiteral("median").rightJustified(10),
                     QStringLiteral("worst (p95)").rightJustified(10), QStringLiteral("goal").leftJustified(24)));
        const auto atMost = [](double goal) { return [goal](double v) { return v <= goal; }; };
        row(QStringLiteral("key down to the first kept sample"), toFirstSample, QStringLiteral("ms"),
            QStringLiteral("50 ms"), atMost(50), 1);
        say(QStringLiteral("words begun 100 ms after the press that were clipped: %1 of %2 (goal: none)")
                .arg(clipped)
                .arg(shortTakes));
        row(QStringLiteral("key up to the recogniser's last words"), recogniser, QStringLiteral("ms"),
            QStringLiteral("-"), [](double) { return true; });
        row(QStringLiteral("key up to words, beyond the recogniser's last window"), beyondWindow, QStringLiteral("ms"),
            QStringLiteral("60 ms"), atMost(60));
        row(QStringLiteral("key up to words, 10 s take"), release10, QStringLiteral("ms"), QStringLiteral("-"),
            [](double) { return true; });
        const double tenP95 = release10.rank(0.95).value_or(0);
        row(QStringLiteral("key up to words, 60 s take"), release60, QStringLiteral("ms"),
            QStringLiteral("no longer than 10 s take"), [tenP95](double v) { return v <= tenP95; });
        row(QStringLiteral("key up to words, 20 s take (200 ms after last word)"), release20, QStringLiteral("ms"),
            QStringLiteral("-"), [](double) { return true; });
        row(
            QStringLiteral("20 s take: speed-up over reading the file after release"), speedUp, QStringLiteral("x"),
            QStringLiteral("5x (worst: 5th pct)"), [](double v) { return v >= 5; }, 1, 0.05);
        row(
            QStringLiteral("word errors of the live words, all takes"), liveErrors, QStringLiteral("%"),
            QStringLiteral("-"), [](double) { return true; }, 1);
        row(
            QStringLiteral("word errors of the file read after release, 20 s"), fileErrors, QStringLiteral("%"),
            QStringLiteral("-"), [](double) { return true; }, 1);
        row(
            QStringLiteral("at rest after launch, model loaded"), restCpu, QStringLiteral("%"),
            QStringLiteral("under 0.5 % of a core"), [](double v) { return v < 0.5; }, 2);
        row(
            QStringLiteral("at rest after the takes"), restAfterTakes, QStringLiteral("%"),
            QStringLiteral("under 0.5 % of a core"), [](double v) { return v < 0.5; }, 2);
        say(QStringLiteral("at rest: microphone open: %1 (goal: never)")
                .arg(microphoneAtRest ? QStringLiteral("YES") : QStringLiteral("never")));
        row(QStringLiteral("private memory with the model loaded"), memory, QStringLiteral("MB"),
            QStringLiteral("1.1 GB (1126 MB)"), atMost(1126));
        row(QStringLiteral("launch to ready for the first key"), ready, QStringLiteral("ms"), QStringLiteral("500 ms"),
            atMost(500));
        row(QStringLiteral("launch to the speech model ready (for reference)"), modelReady, QStringLiteral("ms"),
            QStringLiteral("-"), [](double) { return true; });
        (void)Files::removeTree(m_folder);
        return 0;
    }

private:
    static bool prepareSettings()
    {
        const Path settings = Paths::settingsFile();
        QJsonObject values = Json::readObject(settings).value_or(QJsonObject{});
        // Past the welcome, which would take the focus; the audio is kept to be read again after the release.
        values.insert(QStringLiteral("onboardingDone"), true);
        values.insert(QStringLiteral("keepAudio"), QStringLiteral("forever"));
        return Files::makeFolder(Paths::parent(settings), 0700) &&
               Files::writeAtomically(settings, *Json::write(values, Json::Form::pretty), 0600);
    }

    static void describeMachine()
    {
        QFile cpu(QStringLiteral("/proc/cpuinfo"));
        QString model;
        if (cpu.open(QIODevice::ReadOnly))
            for (const QByteArray& line : cpu.readAll().split('\n'))
                if (line.startsWith("model name")) {
                    model = QString::fromUtf8(line.mid(line.indexOf(':') + 1)).trimmed();
                    break;
                }
        say(QStringLiteral("machine: %1, %2 cores, %3 GB memory, load %4")
                .arg(model)
                .arg(QThread::idealThreadCount())
                .arg(number(static_cast<double>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGE_SIZE) / 1e9, 0))
                .arg(QString::fromUtf8(Files::read(QStringLiteral("/proc/loadavg")).value_or(QByteArray()))
                         .section(QLatin1Char(' '), 0, 2)));
    }

    std::optional<Speech> makeNamedSpeech(const QString& text)
    {
        const QString path = Paths::join(m_folder, QStringLiteral("named.wav"));
        if (QProcess::execute(QStringLiteral("espeak-ng"),
                              {QStringLiteral("-s"), QStringLiteral("150"), QStringLiteral("-w"), path, text}) != 0)
            return std::nullopt;
        return readSpeech(path, text);
    }

    /// Holds the key, talks `lead` seconds after the press, lets go `after` seconds past the last word.
    Take makeTake(const Speech& speech, double after, double lead)
    {
        m_editor.focus();
        m_editor.clear();
        (void)spinUntil([&] { return m_editor.focused(); }, 5);
        m_log.skipToEnd();
        const std::size_t mark = m_log.mark();
        Take take;
        take.down = m_keys.press();
        spinFor(std::max(0.0, take.down + lead - now()));
        const double finished = play(speech);
        // The player ends when its last sample has been played: the voice ended that long before.
        const double voiceEnded = finished - (speech.duration - speech.voiceEnd);
        spinFor(std::max(0.0, voiceEnded + after - now()));
        take.up = m_keys.release();
        if (const auto line = m_log.await(firstSample, 5))
            take.firstSample =
                line->text.section(QStringLiteral("taken at "), 1).section(QLatin1Char(' '), 0, 0).toDouble();
        if (spinUntil([&] { return m_editor.changed() > take.up; }, 60))
            take.words = m_editor.changed();
        if (const auto line = m_log.await(lastWindow, 5))
            take.recognised = line->time;
        if (const auto line = m_log.await(takeEnd, 60))
            take.end = takeEnd.match(line->text).captured(1);
        else
            say(QStringLiteral("  the take did not end:\n") + m_log.since(mark));
        // The words settle once the take has ended; a paste may come in more than one change.
        spinFor(0.2);
        take.text = m_editor.text();
        if (m_trace) {
            say(QStringLiteral("  take of %1 s: words %2 ms after the release")
                    .arg(number(speech.duration, 1),
                         take.words ? number((*take.words - take.up) * 1000) : QStringLiteral("never")));
            for (const auto& line : m_log.linesSince(mark))
                say(QStringLiteral("    %1 %2")
                        .arg(number((line.time - take.up) * 1000).rightJustified(7),
                             line.text.section(QLatin1Char(' '), 2)));
        }
        return take;
    }

    /// The moment of the release, with the program started just before it: the key pressed 500 ms after launch.
    bool firstKeyAtHalfSecond()
    {
        m_editor.focus();
        m_editor.clear();
        const auto speech = makeNamedSpeech(QStringLiteral("Banana bread is good for breakfast."));
        if (!speech)
            return false;
        const double started = m_app.start();
        spinFor(std::max(0.0, started + 0.5 - now()));
        m_keys.press();
        spinFor(0.1);
        (void)play(*speech);
        spinFor(0.3);
        m_keys.release();
        const bool started2 =
            m_log.await(QRegularExpression(QStringLiteral("dictation: take #\\S+ start")), 5).has_value();
        const auto end = m_log.await(takeEnd, 90);
        (void)spinUntil([&] { return !m_editor.text().isEmpty(); }, 10);
        return started2 && end && words(m_editor.text()).value(0) == QLatin1String("banana");
    }

    /// The same audio read as a file after the release, with the model already loaded: seconds and words.
    std::optional<std::pair<double, QString>> transcribeAfter(const QString& audio)
    {
        if (!Files::exists(audio)) {
            say(QStringLiteral("  no audio kept at ") + audio);
            return std::nullopt;
        }
        QProcess hear;
        // The first reading loads the model; the second is the one timed.
        hear.start(Paths::join(QCoreApplication::applicationDirPath(), QStringLiteral("tolva-dev")),
                   {QStringLiteral("hear"), QStringLiteral("--times"), audio, audio});
        (void)spinUntil([&] { return hear.state() == QProcess::NotRunning; }, 300);
        const QString err = QString::fromUtf8(hear.readAllStandardError());
        const QStringList out = QString::fromUtf8(hear.readAllStandardOutput()).split(QLatin1Char('\n'));
        static const QRegularExpression timing(QStringLiteral("s of audio in ([0-9.]+) s"));
        auto matches = timing.globalMatch(err);
        std::optional<double> seconds;
        while (matches.hasNext())
            seconds = matches.next().captured(1).toDouble();
        QString text;
        for (const QString& line : out)
            if (!line.startsWith(QLatin1Char(' ')) && !line.isEmpty())
                text = line;
        if (!seconds) {
            say(QStringLiteral("  the file could not be read again: ") + err);
            return std::nullopt;
        }
        return std::pair{*seconds, text};
    }

    LogTail m_log;
    App m_app;
    Keys m_keys;
    Editor m_editor;
    QString m_folder;
    bool m_trace = false;
};

} // namespace

int main(int argc, char** argv)
{
    // The editor shows its text field to the accessibility bus, as the editors people use do.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication application(argc, argv);
    const bool quick = application.arguments().contains(QStringLiteral("--quick"));
    Bench bench;
    return bench.run(quick, application.arguments().contains(QStringLiteral("--trace")));
}
