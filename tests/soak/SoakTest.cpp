// The running program treated roughly: killed at random moments of a take, starved of what it depends on, and
// made to take many takes in a row. `make test` runs the short form; `make soak` sets TOLVA_SOAK=long for the
// long one (50 kills, 200 takes and a take of ten minutes). The random moments come from a seed that is printed,
// and TOLVA_SOAK_SEED repeats a run.
#include "base/Files.h"
#include "base/Json.h"
#include "base/Paths.h"
#include "support/DesktopApp.h"
#include "support/Person.h"
#include "support/Speaking.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <csignal>

#include <gtest/gtest.h>

using namespace tolva;
using namespace std::chrono_literals;

namespace {

bool longForm() { return qEnvironmentVariable("TOLVA_SOAK") == QLatin1String("long"); }

quint32 seed()
{
    static const quint32 chosen = [] {
        bool ok = false;
        const quint32 given = qEnvironmentVariable("TOLVA_SOAK_SEED").toUInt(&ok);
        const quint32 value = ok ? given : QRandomGenerator::global()->generate();
        std::printf("soak: seed %u (TOLVA_SOAK_SEED=%u repeats this run)\n", value, value);
        return value;
    }();
    return chosen;
}

QString library() { return Paths::join(QDir::homePath(), QStringLiteral("Documents/Tolva")); }

/// The words a person says, spoken once into files.
class Voice {
public:
    Voice()
    {
        const QStringList sentences{
            QStringLiteral("The weather was clear and cold when we left the house this morning."),
            QStringLiteral("Please send the report to the whole team before the meeting."),
            QStringLiteral("My brother rides his new bicycle to work every day."),
        };
        for (int i = 0; i < sentences.size(); ++i) {
            const Path path = m_dir.file(QStringLiteral("s%1.wav").arg(i));
            EXPECT_TRUE(test::writeSpokenClip(path, sentences[i]));
            m_files << path;
        }
    }

    /// Starts saying sentence `i` into the microphone; the caller waits for it or not.
    std::unique_ptr<QProcess> say(int i) const { return play(m_files[i % m_files.size()]); }

    /// Starts playing `recording` into the microphone.
    static std::unique_ptr<QProcess> play(const Path& recording)
    {
        auto talk = std::make_unique<QProcess>();
        EXPECT_TRUE(test::startTalking(*talk, recording));
        return talk;
    }

    /// A recording of about `seconds` of speech, the sentences said over and over.
    Path longSpeech(int seconds) const
    {
        QString text;
        while (text.size() < seconds * 17)
            text += QStringLiteral("The weather was clear and cold when we left the house this morning. ");
        const Path path = m_dir.file(QStringLiteral("long%1.wav").arg(seconds));
        EXPECT_TRUE(test::writeSpokenClip(path, text));
        return path;
    }

private:
    test::TempDir m_dir;
    QStringList m_files;
};

/// The editor that holds the focus, so that takes have somewhere to land.
class Editor {
public:
    Editor() : m_note(m_dir.file(QStringLiteral("note.txt")))
    {
        EXPECT_TRUE(Files::writeAtomically(m_note, QByteArray()));
        // A home of its own for each editor: one that was ended would otherwise offer to restore its session.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* place : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            environment.insert(QString::fromLatin1(place), m_dir.makeFolder(QString::fromLatin1(place)));
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral("mousepad"), {QStringLiteral("--disable-server"), m_note});
        focus();
    }
    /// Brings the editor to the front, as a click on it would.
    void focus() const
    {
        const auto focused = [] { return test::focusedWindowName().contains(QStringLiteral("note.txt")); };
        (void)test::waitUntil(
            [&] {
                if (focused())
                    return true;
                QString window;
                if (test::run(QStringLiteral("xdotool"),
                              {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("note.txt")},
                              &window))
                    (void)test::xdotool({QStringLiteral("windowactivate"), window.section(QLatin1Char('\n'), 0, 0)});
                return focused();
            },
            30s);
        if (!focused()) {
            test::screenshot(QStringLiteral("soak-focus"));
            ADD_FAILURE() << "Mousepad never took the focus; the screen is in "
                          << Paths::join(test::shotsFolder(), QStringLiteral("soak-focus.png")).toStdString();
        }
    }
    ~Editor()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(m_process.processId()), SIGCONT);
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
    [[nodiscard]] qint64 pid() const { return m_process.processId(); }

private:
    test::TempDir m_dir;
    Path m_note;
    QProcess m_process;
};

/// The capture folder the log names for the take begun since the moment of `log`.
QString folderOfTake(const test::LogSince& log)
{
    static const QRegularExpression folder(QStringLiteral("dictation: capture \\S+ folder (\\S+)"));
    return folder.match(log.text()).captured(1);
}

void startAndWait(test::DesktopApp& app)
{
    const test::LogSince log;
    app.start();
    ASSERT_TRUE(log.waitFor(QStringLiteral("hold-key: Right Ctrl, hold to capture"))) << app.log().toStdString();
}

/// Every JSON file in the library reads whole: nothing was left half written.
void expectWholeRecords()
{
    QDirIterator files(library(), {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const auto bytes = Files::read(path);
        ASSERT_TRUE(bytes) << path.toStdString();
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << path.toStdString() << ": " << bytes->toStdString();
        EXPECT_TRUE(document.isObject()) << path.toStdString();
    }
}

/// Whether the capture holds a transcript with words in it.
bool hasWords(const QString& folder)
{
    const auto transcript =
        Json::readObject(Paths::join(Paths::join(library(), folder), QStringLiteral("transcript.json")));
    return transcript && !Json::string(*transcript, QLatin1StringView("text")).value_or(QString()).trimmed().isEmpty();
}

enum class Moment { recording, pausing, joining, finalizing };

const char* nameOf(Moment moment)
{
    switch (moment) {
    case Moment::recording: return "recording";
    case Moment::pausing: return "pausing";
    case Moment::joining: return "joining";
    case Moment::finalizing: return "finalizing";
    }
    return "?";
}

/// Waits for `delayMs` while the event loop runs.
void pause(int delayMs)
{
    (void)test::waitUntil([] { return false; }, std::chrono::milliseconds(delayMs));
}

} // namespace

TEST(Soak, AKillAtAnyMomentOfATakeLosesNoCaptureWithSpeech)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    QRandomGenerator random(seed());
    const Voice voice;
    const Editor editor;
    test::DesktopApp app;
    test::Person person;
    const int rounds = longForm() ? 50 : 4;
    const std::array moments{Moment::recording, Moment::pausing, Moment::joining, Moment::finalizing};
    for (int round = 0; round < rounds; ++round) {
        // The short form visits each moment once; the long one picks them at random.
        const Moment moment = longForm() ? moments[random.bounded(4)] : moments[round % 4];
        SCOPED_TRACE(testing::Message() << "round " << round << ", killed while " << nameOf(moment));
        startAndWait(app);
        if (HasFatalFailure())
            return;
        const test::LogSince since;

        person.pressHoldKey();
        ASSERT_TRUE(since.waitFor(QStringLiteral("dictation: first sample"))) << since.text().toStdString();
        auto talk = voice.say(round);
        // At least a second and a half of speech is in before any kill.
        pause(1500);
        switch (moment) {
        case Moment::recording: pause(static_cast<int>(random.bounded(1000))); break;
        case Moment::pausing:
            person.key(QStringLiteral("Escape"));
            pause(static_cast<int>(random.bounded(400)));
            break;
        case Moment::joining:
            person.key(QStringLiteral("Escape"));
            ASSERT_TRUE(since.waitFor(QStringLiteral(" pause "))) << since.text().toStdString();
            talk->waitForFinished(30000);
            person.releaseHoldKey();
            person.pressHoldKey();
            ASSERT_TRUE(since.waitFor(QStringLiteral(" resume"))) << since.text().toStdString();
            talk = voice.say(round + 1);
            talk->waitForFinished(30000);
            person.releaseHoldKey();
            pause(static_cast<int>(random.bounded(600)));
            break;
        case Moment::finalizing:
            talk->waitForFinished(30000);
            person.releaseHoldKey();
            pause(static_cast<int>(random.bounded(400)));
            break;
        }
        const QString folder = folderOfTake(since);
        ASSERT_FALSE(folder.isEmpty()) << since.text().toStdString();
        EXPECT_EQ(app.stop(SIGKILL), -1);
        talk->waitForFinished(30000);
        person.releaseHoldKey();

        // The next launch finds the capture, and it ends up with its words, whether the take had finished or not.
        const test::LogSince relaunched;
        startAndWait(app);
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(test::waitUntil([&] { return hasWords(folder); }, 120s)) << folder.toStdString() << "\n"
                                                                             << since.text().toStdString();
        expectWholeRecords();
        EXPECT_FALSE(relaunched.text().contains(QStringLiteral("transcription failed")))
            << relaunched.text().toStdString();
        EXPECT_EQ(app.stop(SIGTERM), 0);
    }
}

namespace {

/// What the running program holds that a leak would grow.
struct Holdings {
    double privateMb = 0;
    int threads = 0;
    int descriptors = 0;
};

Holdings holdings(qint64 pid)
{
    Holdings out;
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    for (const QByteArray& line : Files::read(proc + QStringLiteral("smaps_rollup")).value_or(QByteArray()).split('\n'))
        if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:"))
            out.privateMb += line.simplified().split(' ').value(1).toDouble() / 1024.0;
    for (const QByteArray& line : Files::read(proc + QStringLiteral("status")).value_or(QByteArray()).split('\n'))
        if (line.startsWith("Threads:"))
            out.threads = line.simplified().split(' ').value(1).toInt();
    out.descriptors = static_cast<int>(
        QDir(proc + QStringLiteral("fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
    return out;
}

/// The process id the program announces in the log since the moment of `log`, once it has.
qint64 pidOf(const test::LogSince& log)
{
    static const QRegularExpression protocol(QStringLiteral("take-protocol \\d+ pid (\\d+)"));
    qint64 pid = 0;
    (void)test::waitUntil(
        [&] {
            pid = protocol.match(log.text()).captured(1).toLongLong();
            return pid > 0;
        },
        30s);
    return pid;
}

/// The end lines of the takes in the log, in the order written: the take's number and how it ended.
/// The ends of the takes of the process `pid`: a capture that an earlier test left behind is finished by this
/// launch with an end line of its own, under the number it had in the process that made it.
std::vector<std::pair<int, QString>> ends(const QString& log, qint64 pid)
{
    const QRegularExpression end(QStringLiteral("dictation: take #%1\\.(\\d+) end (\\S+)").arg(pid));
    std::vector<std::pair<int, QString>> out;
    for (QRegularExpressionMatchIterator all = end.globalMatch(log); all.hasNext();) {
        const auto m = all.next();
        out.emplace_back(m.captured(1).toInt(), m.captured(2));
    }
    return out;
}

} // namespace

TEST(Soak, ManyTakesInARowEachEndOnceInOrderAndTheProgramStaysLevel)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    const Voice voice;
    const Editor editor;
    test::DesktopApp app;
    test::Person person;
    const test::LogSince launched;
    startAndWait(app);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(launched.waitFor(QStringLiteral("speech: ready"))) << app.log().toStdString();
    const qint64 pid = pidOf(launched);
    ASSERT_GT(pid, 0) << launched.text().toStdString();
    ASSERT_GT(holdings(pid).threads, 0) << "no process " << pid;

    const int takes = longForm() ? 200 : 12;
    // The first takes warm up what is made once (the recogniser's buffers, the lumo's frames, the paste watch).
    // The first of them is longer than a live window: the recogniser lays out its kernels for long readings the
    // first time it reads one, some 175 MB, and a short take never does.
    const int warm = std::min(5, takes / 2);
    const Path longer = voice.longSpeech(14);
    Holdings before;
    std::vector<std::pair<int, QString>> seen;
    for (int take = 0; take < takes; ++take) {
        SCOPED_TRACE(testing::Message() << "take " << take);
        if (take == warm)
            before = holdings(pid);
        person.pressHoldKey();
        auto talk = take == 0 ? voice.play(longer) : voice.say(take);
        talk->waitForFinished(30000);
        person.releaseHoldKey();
        ASSERT_TRUE(test::waitUntil([&] { return ends(app.log(), pid).size() > seen.size(); }, 90s))
            << app.log().right(4000).toStdString();
        seen = ends(app.log(), pid);
    }
    if (longForm()) {
        // One take of ten minutes, then one more short one.
        SCOPED_TRACE("the take of ten minutes");
        const Path speech = voice.longSpeech(600);
        person.pressHoldKey();
        QProcess talk;
        ASSERT_TRUE(test::startTalking(talk, speech));
        ASSERT_TRUE(talk.waitForFinished(12 * 60 * 1000));
        person.releaseHoldKey();
        ASSERT_TRUE(test::waitUntil([&] { return ends(app.log(), pid).size() > seen.size(); }, 300s))
            << app.log().right(4000).toStdString();
        seen = ends(app.log(), pid);
    }
    const Holdings after = holdings(pid);

    // Each take ended once, in the order the takes were made, and the words landed.
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(takes + (longForm() ? 1 : 0))) << app.log().toStdString();
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_EQ(seen[i].first, seen[i - 1].first + 1) << "take " << seen[i].first << " after " << seen[i - 1].first;
    for (const auto& [number, how] : seen)
        EXPECT_EQ(how.toStdString(), "pasted") << "take " << number;

    // Level: what the warm-up made is reused, not made again for every take.
    EXPECT_LE(after.threads, before.threads + 2) << before.threads << " threads grew to " << after.threads;
    EXPECT_LE(after.descriptors, before.descriptors + 3)
        << before.descriptors << " descriptors grew to " << after.descriptors;
    EXPECT_LE(after.privateMb, before.privateMb + (longForm() ? 150 : 60))
        << before.privateMb << " MB grew to " << after.privateMb << " MB";
    std::printf("soak: %d takes; private memory %.0f -> %.0f MB, threads %d -> %d, descriptors %d -> %d\n", takes,
                before.privateMb, after.privateMb, before.threads, after.threads, before.descriptors,
                after.descriptors);
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

namespace {

/// The program with its library on a small file system of its own, which the test can fill or make read-only.
/// The file system lives in a mount namespace that only the program and the test's own commands enter.
class AppOnSmallDisk {
public:
    AppOnSmallDisk()
    {
        EXPECT_TRUE(Files::makeFolder(library()));
        const QString script = QStringLiteral("mount -t tmpfs -o size=32m tmpfs \"$1\" && exec \"$2\"");
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral("unshare"),
                        {QStringLiteral("-Urm"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                         QStringLiteral("sh"), library(), test::DesktopApp::program()});
        EXPECT_TRUE(m_process.waitForStarted(10000));
    }
    ~AppOnSmallDisk()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(20000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    /// Runs a shell command inside the program's mount namespace.
    bool inside(const QString& command) const
    {
        return test::run(QStringLiteral("nsenter"),
                         {QStringLiteral("-t"), QString::number(m_process.processId()), QStringLiteral("-U"),
                          QStringLiteral("-m"), QStringLiteral("--preserve-credentials"), QStringLiteral("sh"),
                          QStringLiteral("-c"), command});
    }
    [[nodiscard]] bool running() const { return m_process.state() != QProcess::NotRunning; }

private:
    QProcess m_process;
};

/// The pid in the first line of `file`, or 0.
qint64 pidIn(const Path& file)
{
    return QString::fromUtf8(Files::read(file).value_or(QByteArray()))
        .trimmed()
        .section(QLatin1Char('\n'), 0, 0)
        .toLongLong();
}

/// The process that owns `name` on the session bus.
qint64 busOwner(const QString& name)
{
    QString out;
    (void)test::run(QStringLiteral("dbus-send"),
                    {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                     QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
                     QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
                     QStringLiteral("string:") + name},
                    &out);
    return out.section(QStringLiteral("uint32 "), 1).trimmed().toLongLong();
}

/// Ends `pid` and its children, and waits until they are gone.
void endWithChildren(qint64 pid)
{
    const QString children =
        QString::fromUtf8(Files::read(QStringLiteral("/proc/%1/task/%1/children").arg(pid)).value_or(QByteArray()));
    std::vector<qint64> all{pid};
    for (const QString& child : children.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        all.push_back(child.toLongLong());
    for (qint64 p : all)
        ::kill(static_cast<pid_t>(p), SIGTERM);
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return std::all_of(all.begin(), all.end(), [](qint64 p) {
                return ::kill(static_cast<pid_t>(p), 0) != 0 ||
                       Files::read(QStringLiteral("/proc/%1/stat").arg(p)).value_or(QByteArray()).contains(") Z ");
            });
        },
        20s));
}

/// A sound server like the test desktop's own, started again; `pid` is what the test ends afterwards.
void startSoundServer(qint64* pid)
{
    QProcess::startDetached(QStringLiteral("pulseaudio"),
                            {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                             QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                             QStringLiteral("-L"), QStringLiteral("module-native-protocol-unix"), QStringLiteral("-L"),
                             QStringLiteral("module-null-sink sink_name=speaker rate=48000 channels=1 norewinds=1 "
                                            "sink_properties=device.description=Speaker"),
                             QStringLiteral("-L"),
                             QStringLiteral("module-remap-source source_name=microphone master=speaker.monitor "
                                            "source_properties=device.description=Microphone"),
                             QStringLiteral("-L"), QStringLiteral("module-always-sink")},
                            {}, pid);
    ASSERT_TRUE(test::waitUntil([] { return test::run(QStringLiteral("pactl"), {QStringLiteral("info")}); }, 20s));
    ASSERT_TRUE(test::run(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), QStringLiteral("speaker")}));
    ASSERT_TRUE(
        test::run(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("microphone")}));
}

/// One take of a sentence; gives what the log said from the press to the take's end.
QString takeOnce(const Voice& voice, int sentence)
{
    const test::LogSince log;
    test::Person person;
    person.pressHoldKey();
    auto talk = voice.say(sentence);
    talk->waitForFinished(30000);
    person.releaseHoldKey();
    // This take ends, or waits at the chooser when its words could not be pasted (the next press closes it).
    // A press may first close the take before it, so the end looked for is that of the take this press began.
    static const QRegularExpression started(QStringLiteral("dictation: take #(\\S+) start "));
    const auto ended = [&] {
        const QString since = log.text();
        const QRegularExpressionMatch take = started.match(since);
        return take.hasMatch() &&
               since.contains(QRegularExpression(QStringLiteral("dictation: take #%1 (end|bar refused) ")
                                                     .arg(QRegularExpression::escape(take.captured(1)))));
    };
    EXPECT_TRUE(test::waitUntil(ended, 60s)) << log.text().toStdString();
    // What follows the end (the Trash, a late line) belongs to this take too.
    (void)test::waitUntil([] { return false; }, 300ms);
    return log.text();
}

} // namespace

TEST(Soak, EachFaultGivesAReasonAndTheNextTakeWorksOnceItIsGone)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    const Voice voice;
    const QString settingsDir = Paths::parent(Paths::settingsFile());
    ASSERT_TRUE(Files::makeFolder(settingsDir, 0700));
    ASSERT_TRUE(Files::writeAtomically(Paths::settingsFile(), "{\"onboardingDone\": true}", 0600));
    // The log starts with this launch: the earlier tests' lines would meet the wait for this program to be ready,
    // and the first fault's key would be pressed while it still starts.
    if (QFile::exists(Paths::logFile())) {
        ASSERT_TRUE(Files::remove(Paths::logFile()));
    }
    const AppOnSmallDisk app;
    ASSERT_TRUE(test::waitUntil([] { return test::DesktopApp::log().contains(QStringLiteral("speech: ready")); }, 60s))
        << test::DesktopApp::log().toStdString();
    auto editor = std::make_unique<Editor>();
    const QString lib = library();
    // The services started again by the test, ended by it when it is done, however it ends.
    struct Restarted {
        std::array<qint64, 2> pids{0, 0};
        qint64& operator[](std::size_t i) { return pids[i]; }
        ~Restarted()
        {
            for (const qint64 pid : pids)
                if (pid > 0)
                    endWithChildren(pid);
        }
    } restarted;

    struct Fault {
        const char* name;
        std::function<void()> cause;
        std::function<void()> cure;
        QString reason; ///< a pattern the log must show between the press and the take's end
    };
    const std::vector<Fault> faults{
        {"a full disk",
         [&] { (void)app.inside(QStringLiteral("dd if=/dev/zero of='%1/fill' bs=1M 2>/dev/null").arg(lib)); },
         [&] { ASSERT_TRUE(app.inside(QStringLiteral("rm '%1/fill'").arg(lib))); },
         QStringLiteral("No space left on device")},
        {"a read-only library", [&] { ASSERT_TRUE(app.inside(QStringLiteral("mount -o remount,ro '%1'").arg(lib))); },
         [&] { ASSERT_TRUE(app.inside(QStringLiteral("mount -o remount,rw '%1'").arg(lib))); },
         QStringLiteral("Read-only file system")},
        {"a dead sound server",
         [&] { endWithChildren(pidIn(Paths::join(Paths::runtimeDir(), QStringLiteral("pulse/pid")))); },
         [&] { startSoundServer(&restarted[0]); }, QStringLiteral("dictation: no capture device|microphone")},
        {"a dead accessibility bus", [&] { endWithChildren(busOwner(QStringLiteral("org.a11y.Bus"))); },
         [&] {
             QProcess::startDetached(QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
                                     {QStringLiteral("--launch-immediately")}, {}, &restarted[1]);
             ASSERT_TRUE(test::waitUntil([] { return busOwner(QStringLiteral("org.a11y.Bus")) > 0; }, 20s));
             // A program that lost its bus is not seen on the new one: the person starts the editor again.
             editor = std::make_unique<Editor>();
         },
         QStringLiteral("dictation: (focus|target|dry-run|input).*(no-|unknown|miss|fail|not)")},
        {"a frozen target", [&] { ::kill(static_cast<pid_t>(editor->pid()), SIGSTOP); },
         [&] { ::kill(static_cast<pid_t>(editor->pid()), SIGCONT); }, QStringLiteral("paste fetched=no")},
    };

    int sentence = 0;
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        ASSERT_TRUE(app.running());
        fault.cause();
        if (HasFatalFailure())
            return;
        const QString during = takeOnce(voice, sentence++);
        const QRegularExpressionMatch reason = QRegularExpression(fault.reason).match(during);
        EXPECT_TRUE(reason.hasMatch()) << during.toStdString();
        const qsizetype line = during.lastIndexOf(QLatin1Char('\n'), reason.capturedStart()) + 1;
        std::printf("soak: %s: %s\n", fault.name,
                    qPrintable(during.mid(line, during.indexOf(QLatin1Char('\n'), line) - line)));
        fault.cure();
        if (HasFatalFailure())
            return;
        editor->focus();
        const QString after = takeOnce(voice, sentence++);
        EXPECT_TRUE(after.contains(QRegularExpression(QStringLiteral("take #\\S+ end pasted")))) << after.toStdString();
    }
}
