/*
 * Runs the Agents functions against real files in a temporary library: a test plants registrations
 * as JSON, lists, wakes or disconnects the agents, then reads back what is left in the listener
 * folder and the log. The fixture redirects settings, library and log for each test, so the
 * listener folder does not exist until connect, the test or the code under test makes it. Three
 * tests go further and provoke failures with folders, links, FIFOs or a file size limit in the way
 * of a write. Two tests stand outside the fixture: one runs the connect command through a real
 * shell, the other checks the record of deliveries.
 */
#include "agents/Agents.h"

#include "agents/ListenerFiles.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"
#include "support/TempDir.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tolva;

namespace {

class AgentsTest : public ::testing::Test {
protected:
    // The store is replaced before the library path is set, so that the path lands in the
    // temporary settings and not in the user's own.
    void SetUp() override
    {
        SettingsStore::overrideStandard(&store);
        Settings::setSaveDirPath(dir.file(QStringLiteral("Library")));
        Log::setPath(dir.file(QStringLiteral("Tolva.log")));
    }
    void TearDown() override
    {
        // Pending lines are flushed while the path still names the temporary log; the folder
        // itself goes only after TearDown, when the fixture's members are destroyed.
        Log::flush();
        Log::setPath(Paths::logFile());
        // The override is a bare pointer to a member of this fixture, so it must be cleared before
        // the store is destroyed.
        SettingsStore::overrideStandard(nullptr);
    }

    Path listeners() const { return Agents::listenersDir(); }
    Path registration(const QString& id) const { return ListenerFiles::signIn(id, listeners()); }

    /// Writes a registration of this process, so that it counts as alive.
    void connect(const QString& id, QJsonObject keys = {}) const
    {
        keys.insert(QStringLiteral("id"), id);
        // A pid given by the caller wins, which lets a test plant an agent that is not alive, as
        // with a pid of 0.
        if (!keys.contains(QLatin1String("pid")))
            keys.insert(QStringLiteral("pid"), static_cast<qint64>(::getpid()));
        // A failing ASSERT returns from this helper only; the calling test is marked failed but
        // runs on.
        ASSERT_TRUE(Files::makeFolder(listeners()));
        ASSERT_TRUE(Files::writeAtomically(registration(id), *Json::write(keys, Json::Form::compact)));
    }

    // An unreadable file fails the test but still yields an empty object, so the comparisons that
    // follow fail cleanly. ASSERT cannot be used here because the function returns a value.
    QJsonObject object(const Path& path) const
    {
        auto read = Json::readObject(path);
        EXPECT_TRUE(read) << qPrintable(path);
        return read.value_or(QJsonObject{});
    }

    QString log() const
    {
        Log::flush();
        return QString::fromUtf8(dir.read(QStringLiteral("Tolva.log")));
    }

    // Declared before the store, whose path is built from it; members are destroyed in reverse, so
    // the folder outlives the store.
    test::TempDir dir;
    SettingsStore store{dir.file(QStringLiteral("settings.json"))};
};

QStringList labels(const QList<Agents::Listener>& listeners)
{
    QStringList out;
    for (const auto& listener : listeners)
        out << listener.label;
    return out;
}

} // namespace

TEST_F(AgentsTest, ListenersFolderIsInTheLibrary)
{
    EXPECT_EQ(listeners(), dir.file(QStringLiteral("Library/.listeners")));
}

TEST_F(AgentsTest, LiveListsPresentAgentsByLabelUpperCaseFirst)
{
    // Connected in the opposite order to the expected one, so that the result has to come from
    // sorting by label.
    connect(QStringLiteral("b"), {{"label", "beta"}});
    connect(QStringLiteral("a"), {{"label", "Alpha"}, {"cwd", "/home/ada/notes"}, {"since", 100.5}});
    // This label would come first if the agent were listed, so its absence shows that a
    // registration without a live process is left out.
    connect(QStringLiteral("gone"), {{"label", "Aardvark"}, {"pid", 0}});
    const auto live = Agents::live();
    EXPECT_EQ(labels(live), (QStringList{"Alpha", "beta"}));
    ASSERT_EQ(live.size(), 2);
    EXPECT_EQ(live[0].id, QString("a"));
    EXPECT_EQ(live[0].cwd, QString("/home/ada/notes"));
    // The registration names no mode; one without it is reported as listening.
    EXPECT_EQ(live[0].mode, QString("listen"));
    // The stored time is in seconds with a fraction, so 100.5 becomes 100500 milliseconds.
    EXPECT_EQ(live[0].since.toMSecsSinceEpoch(), 100500);
    EXPECT_FALSE(live[0].stopping);
    EXPECT_EQ(Agents::label(QStringLiteral("b"), live), QString("beta"));
    // An id that is not in the list serves as its own label.
    EXPECT_EQ(Agents::label(QStringLiteral("nobody"), live), QString("nobody"));
}

TEST_F(AgentsTest, EqualLabelsKeepTheFolderOrder)
{
    for (const char* id : {"one", "two", "three", "four"})
        connect(QString::fromLatin1(id), {{"label", "Same"}});
    // The order of a folder's entries cannot be predicted, so the expected order is read from the
    // rows. With equal labels, the sort by label must leave that order alone.
    QStringList folderOrder;
    for (const auto& row : ListenerFiles::rows(listeners()))
        folderOrder << row.id;
    QStringList liveOrder;
    for (const auto& listener : Agents::live())
        liveOrder << listener.id;
    EXPECT_EQ(liveOrder, folderOrder);
}

TEST_F(AgentsTest, DisconnectAsksAListenerToStopAndKeepsItsKeys)
{
    // The dot checks that an id is not cut as if it had a file extension. The custom key stands
    // for one that Tolva does not know: a stop request rewrites the whole registration and must
    // carry it over.
    connect(QStringLiteral("a.b"), {{"mode", "listen"}, {"label", "Ada"}, {"custom", "kept"}});
    EXPECT_FALSE(Agents::isStopping(QStringLiteral("a.b")));
    Agents::disconnect(QStringLiteral("a.b"));

    const QJsonObject after = object(registration(QStringLiteral("a.b")));
    EXPECT_EQ(after.value("stop"), QJsonValue(true));
    EXPECT_EQ(after.value("custom"), QJsonValue("kept"));
    EXPECT_EQ(after.value("label"), QJsonValue("Ada"));
    EXPECT_TRUE(Agents::isStopping(QStringLiteral("a.b")));
    const QJsonObject gone = object(ListenerFiles::gone(QStringLiteral("a.b"), listeners()));
    EXPECT_EQ(gone.value("id"), QJsonValue("a.b"));
    EXPECT_TRUE(gone.value("at").isDouble());
    EXPECT_TRUE(log().contains("disconnect: asked a.b to stop"));
    EXPECT_TRUE(Agents::live().front().stopping);
}

TEST_F(AgentsTest, DisconnectRemovesAnyOtherRegistration)
{
    connect(QStringLiteral("checker"), {{"mode", "register"}});
    connect(QStringLiteral("modeless")); // counted as listening, but not asked: it may not be a listener at all
    Agents::disconnect(QStringLiteral("checker"));
    Agents::disconnect(QStringLiteral("modeless"));
    EXPECT_FALSE(Files::exists(registration(QStringLiteral("checker"))));
    EXPECT_FALSE(Files::exists(registration(QStringLiteral("modeless"))));
    EXPECT_TRUE(log().contains("disconnect: removed checker"));
    EXPECT_TRUE(log().contains("disconnect: removed modeless"));
    // With its registration removed there is nothing left to stop, so the agent does not count as
    // stopping.
    EXPECT_FALSE(Agents::isStopping(QStringLiteral("checker")));
}

TEST_F(AgentsTest, DisconnectWithoutFilesMakesTheFolderAndNotesTheDeparture)
{
    ASSERT_FALSE(Files::exists(listeners()));
    Agents::disconnect(QStringLiteral("stranger"));
    EXPECT_TRUE(Files::exists(ListenerFiles::gone(QStringLiteral("stranger"), listeners())));
    // A registration that was never there counts as removed, not as a failed removal.
    EXPECT_TRUE(log().contains("disconnect: removed stranger"));
}

TEST_F(AgentsTest, DisconnectLogsARemovalThatFailed)
{
    // A folder in place of the registration can be neither read nor unlinked.
    ASSERT_TRUE(Files::makeFolder(registration(QStringLiteral("odd"))));
    // Blocks the departure note in the same way, so that both failures must be logged, each with
    // its own message.
    ASSERT_TRUE(Files::makeFolder(ListenerFiles::gone(QStringLiteral("odd"), listeners())));
    Agents::disconnect(QStringLiteral("odd"));
    const QString text = log();
    EXPECT_TRUE(text.contains("disconnect: could not remove odd: ")) << qPrintable(text);
    EXPECT_TRUE(text.contains("disconnect: could not mark odd as gone: ")) << qPrintable(text);
    EXPECT_FALSE(text.contains("disconnect: removed odd"));
}

TEST_F(AgentsTest, DisconnectLogsAStopRequestThatCouldNotBeWritten)
{
    // The registration is larger than the process may write, so that rewriting it fails even for root.
    connect(QStringLiteral("big"), {{"mode", "listen"}, {"padding", QString(8192, QLatin1Char('x'))}});
    (void)log(); // the log file exists and is small
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limited = before;
    // Only the soft limit is lowered, to half the size of the padding alone; the hard limit stays,
    // so the old value can be restored without privileges.
    limited.rlim_cur = 4096;
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error that disconnect can log.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    Agents::disconnect(QStringLiteral("big"));
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
    std::signal(SIGXFSZ, oldHandler);
    const QString text = log();
    EXPECT_TRUE(text.contains("disconnect: could not ask big to stop: ")) << qPrintable(text);
    EXPECT_FALSE(text.contains("disconnect: asked big to stop"));
}

TEST_F(AgentsTest, WakeRunsNoCommandAndRecordsWhy)
{
    // The planted commands would create this file, so its absence at the end shows that none of
    // them ran.
    const Path ran = dir.file(QStringLiteral("ran"));
    const QString command = QStringLiteral("touch ") + ran;
    const QString here = ListenerFiles::hostName();
    connect(QStringLiteral("plain"), {{"mode", "listen"}});
    connect(QStringLiteral("local"), {{"mode", "listen"}, {"wake", command}, {"host", here}, {"label", "Loc"}});
    connect(QStringLiteral("hostless"), {{"mode", "register"}, {"wake", command}});
    connect(QStringLiteral("stopping"), {{"wake", command}, {"stop", true}});

    for (const char* id : {"plain", "local", "hostless", "stopping", "absent"})
        Agents::wake(QString::fromLatin1(id), dir.path());

    EXPECT_FALSE(Files::exists(ran));
    // No record is left for an agent without a wake command, one already asked to stop, or one
    // that never registered.
    EXPECT_FALSE(Files::exists(ListenerFiles::wake(QStringLiteral("plain"), listeners())));
    EXPECT_FALSE(Files::exists(ListenerFiles::wake(QStringLiteral("stopping"), listeners())));
    EXPECT_FALSE(Files::exists(ListenerFiles::wake(QStringLiteral("absent"), listeners())));

    const auto local = Agents::lastWake(QStringLiteral("local"));
    ASSERT_TRUE(local);
    EXPECT_EQ(local->exit, -2);
    EXPECT_EQ(local->error, QString("Legacy shell wake commands are disabled. The recording remains available to "
                                    "listen or next."));
    EXPECT_LE(std::abs(local->at.secsTo(QDateTime::currentDateTimeUtc())), 5);
    const auto hostless = Agents::lastWake(QStringLiteral("hostless"));
    ASSERT_TRUE(hostless);
    EXPECT_EQ(hostless->error, QString("Wake disabled: this registration has a different or unknown host."));
    EXPECT_TRUE(log().contains("wake disabled: Loc"));

    // Once disconnected, nothing more is recorded.
    ASSERT_TRUE(Files::remove(ListenerFiles::wake(QStringLiteral("hostless"), listeners())));
    Agents::disconnect(QStringLiteral("hostless"));
    // The same keys gave a record above; this time the earlier disconnect must suppress it, even
    // though the registration is back.
    connect(QStringLiteral("hostless"), {{"mode", "register"}, {"wake", command}});
    Agents::wake(QStringLiteral("hostless"), dir.path());
    EXPECT_FALSE(Files::exists(ListenerFiles::wake(QStringLiteral("hostless"), listeners())));
}

TEST_F(AgentsTest, WakeRecordsKeepTheLastFourHundredCharacters)
{
    ASSERT_TRUE(Files::makeFolder(listeners()));
    QString error;
    // The letters repeat every 26 characters, so the cut shows which end was kept: the last 400
    // start at index 600, which is 'c' (600 % 26 = 2), while the first 400 would start with 'a'.
    for (int i = 0; i < 1000; ++i)
        error += QChar(u'a' + i % 26);
    Agents::recordWake(QStringLiteral("x"), std::nullopt, error);
    const auto result = Agents::lastWake(QStringLiteral("x"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, error.right(400));
    EXPECT_FALSE(result->exit);
    const QJsonObject stored = object(ListenerFiles::wake(QStringLiteral("x"), listeners()));
    EXPECT_FALSE(stored.contains("exit"));

    Agents::recordWake(QStringLiteral("y"), 3, QString());
    // An empty error is left out of the file, just as a missing exit is above.
    EXPECT_FALSE(object(ListenerFiles::wake(QStringLiteral("y"), listeners())).contains("error"));
    EXPECT_EQ(Agents::lastWake(QStringLiteral("y"))->exit, 3);

    // Files edited by hand: no number for "at" is no result; an exit beyond 32 bits is no exit.
    dir.write(QStringLiteral("Library/.listeners/z.wake"), R"({"at":"now"})");
    EXPECT_FALSE(Agents::lastWake(QStringLiteral("z")));
    dir.write(QStringLiteral("Library/.listeners/z.wake"), R"({"at":5,"exit":9999999999})");
    ASSERT_TRUE(Agents::lastWake(QStringLiteral("z")));
    EXPECT_FALSE(Agents::lastWake(QStringLiteral("z"))->exit);
}

TEST(ConnectCommand, QuotesThePathOnlyWhenTheShellNeedsIt)
{
    EXPECT_EQ(Agents::connectCommand(QStringLiteral("/opt/Tolva/bin/tolva")), QString("/opt/Tolva/bin/tolva listen"));
    EXPECT_TRUE(Agents::connectCommand().endsWith(QLatin1String("/tolva listen")));

    // Pasted into a shell, the line runs the helper at that path, whatever the path holds.
    test::TempDir dir;
    const QStringList folders{QStringLiteral("My Apps"), QStringLiteral("it's $HOME"), QStringLiteral("`date`;x"),
                              QString::fromUtf8("zoë"), QStringLiteral("x=1")};
    for (const QString& folder : folders) {
        // The helper prints each argument followed by a bar, so "listen|" proves that the shell
        // found the right program and passed it exactly one argument.
        const Path helper = dir.write(folder + QStringLiteral("/tolva"), "#!/bin/sh\nprintf '%s|' \"$@\"\n");
        ASSERT_TRUE(QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The relative form matters for "x=1": unquoted, the shell would take "x=1/tolva" as an
        // assignment and try to run "listen". The absolute path starts with a slash and cannot be
        // read that way.
        for (const Path& path : {helper, folder + QStringLiteral("/tolva")}) {
            QProcess shell;
            shell.setWorkingDirectory(dir.path());
            shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), Agents::connectCommand(path)});
            ASSERT_TRUE(shell.waitForFinished());
            EXPECT_EQ(shell.readAllStandardOutput(), QByteArray("listen|")) << qPrintable(Agents::connectCommand(path));
        }
    }
}

TEST(LastSent, RemembersTheLatestDeliveryPerAgent)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Agents::noteSent(QStringLiteral("a"), {QStringLiteral("/l/1.tolva"), now});
    // Both deliveries carry the same time, so the later call must win by order and not by date.
    Agents::noteSent(QStringLiteral("a"), {QStringLiteral("/l/2.tolva"), now});
    const auto sent = Agents::lastSent();
    ASSERT_TRUE(sent.count(QStringLiteral("a")));
    EXPECT_EQ(sent.at(QStringLiteral("a")).folder, QString("/l/2.tolva"));
}

TEST_F(AgentsTest, NamesPlantedInTheListenerFolderNeverLeadAWriteElsewhere)
{
    // Something that can write only the listener folder plants an agent with a wake value, and links or a FIFO under
    // the names Tolva writes for it.
    const Path precious = dir.write(QStringLiteral("home/.bashrc"), "alias ls='ls -F'\n");
    const QString here = ListenerFiles::hostName();
    ASSERT_TRUE(Files::makeFolder(listeners()));
    struct Case {
        const char* id;
        const char* planted; // what lies at the agent's wake and departure names
    };
    for (const Case& c : {Case{"link", "link"}, Case{"fifo", "fifo"}}) {
        const QString id = QString::fromLatin1(c.id);
        // Wake value and host match the case that leaves a record in the wake test, so wake gets
        // as far as writing to the planted name.
        connect(id, {{"mode", "register"}, {"wake", "true"}, {"host", here}});
        // Each name tests one hazard: a write through the link would change the file in the home
        // folder, and a plain open of a FIFO for writing waits until something reads it.
        for (const Path& name : {ListenerFiles::wake(id, listeners()), ListenerFiles::gone(id, listeners())}) {
            if (QLatin1String(c.planted) == "link")
                ASSERT_EQ(::symlink(qPrintable(precious), qPrintable(name)), 0);
            else
                ASSERT_EQ(::mkfifo(qPrintable(name), 0600), 0);
        }
        // Sending it a capture and disconnecting it write beside it; neither may block nor follow.
        Agents::wake(id, dir.path());
        Agents::disconnect(id);
        // Nothing read through a planted name may pass for a wake result.
        EXPECT_FALSE(Agents::lastWake(id)) << c.id;
    }
    EXPECT_EQ(dir.read(QStringLiteral("home/.bashrc")), QByteArray("alias ls='ls -F'\n"));
    EXPECT_TRUE(log().contains("disconnect: could not mark link as gone: ")) << qPrintable(log());
}
