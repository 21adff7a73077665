/*
 * Checks how listener registrations, JSON files in one folder, are named, parsed, listed and
 * judged present. The helpers build registration text and read it back through a real file in a
 * temporary folder. Presence depends on a row's mode, host and pid and on the file's modification
 * time, so the tests shift the moment they ask about instead of waiting.
 */
#include "agents/ListenerFiles.h"

#include "base/Files.h"
#include "support/TempDir.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace tolva;

namespace {

/// A pid that named a process a moment ago and names none now.
qint64 endedPid()
{
    QProcess process;
    process.start(QStringLiteral("true"), {});
    EXPECT_TRUE(process.waitForFinished());
    return process.processId() ? process.processId() : 999999;
}

// An empty mode or host leaves its key out altogether, which lets a test cover the defaults:
// registration("register", 1) gives {"id":"agent","pid":1,"mode":"register"}. Values go in
// unescaped, so a quote in one would break the JSON.
QByteArray registration(const QString& mode, qint64 pid, const QString& host = {})
{
    QString text = QStringLiteral(R"({"id":"agent","pid":%1)").arg(pid);
    if (!mode.isEmpty())
        text += QStringLiteral(R"(,"mode":"%1")").arg(mode);
    if (!host.isEmpty())
        text += QStringLiteral(R"(,"host":"%1")").arg(host);
    return (text + QLatin1Char('}')).toUtf8();
}

// Each call overwrites the same agent.json. A refused file fails the test but still yields a
// default row, because ASSERT macros cannot be used in a function that returns a value.
ListenerFiles::Row readRow(const test::TempDir& dir, const QByteArray& content)
{
    const Path file = dir.write(QStringLiteral("agent.json"), content);
    auto row = ListenerFiles::Row::read(file);
    EXPECT_TRUE(row) << content.constData();
    return row.value_or(ListenerFiles::Row{});
}

} // namespace

TEST(ListenerFiles, StemReplacesAllButLettersDigitsDashAndUnderscore)
{
    EXPECT_EQ(ListenerFiles::stem(u"agent.one:7"), QString("agent-one-7"));
    // Ids that differ only in replaced characters share a stem, and therefore the same files.
    EXPECT_EQ(ListenerFiles::stem(u"a.b"), ListenerFiles::stem(u"a-b"));
    EXPECT_EQ(ListenerFiles::stem(u"Zoë_日本-2"), QString::fromUtf8("Zoë_日本-2"));
    // Each refused character becomes one dash: two dots and a slash give three, the space a
    // fourth. No path separator survives, so the stem stays a single file name.
    EXPECT_EQ(ListenerFiles::stem(u"../x y"), QString("---x-y"));
    EXPECT_EQ(ListenerFiles::signIn(u"a.b", "/l"), QString("/l/a-b.json"));
    EXPECT_EQ(ListenerFiles::wake(u"a.b", "/l"), QString("/l/a-b.wake"));
    EXPECT_EQ(ListenerFiles::gone(u"a.b", "/l"), QString("/l/a-b.gone"));
}

TEST(ListenerFiles, ReadsOnlyObjectsWithTextIdAndWholePid)
{
    test::TempDir dir;
    // Each entry breaks one rule, so a wrongly accepted one points at the check that failed.
    // 4294967296 is 2^32, which would wrap to 0 if cut down to 32 bits.
    const char* refused[] = {
        R"({"pid":12})",                  // no id
        R"({"id":"a","pid":"12"})",       // pid as text
        R"({"id":"a","pid":12.5})",       // not whole
        R"({"id":"a","pid":4294967296})", // beyond 32 bits
        R"({"id":7,"pid":12})",           // id not text
        R"([{"id":"a","pid":12}])",       // not an object
        R"({"id":"a","pid":1)",           // half written
    };
    for (const char* content : refused) {
        const Path file = dir.write(QStringLiteral("x.json"), content);
        EXPECT_FALSE(ListenerFiles::Row::read(file)) << content;
    }
    EXPECT_FALSE(ListenerFiles::Row::read(dir.file("missing.json")));

    // The id keeps its dot, since only file names use the stem, and the unknown key "extra" does
    // not make the row invalid.
    const auto full = readRow(dir, R"({"id":"a.b","pid":12,"label":"Ada","cwd":"/w","since":17.5,"mode":"register",
                                      "host":"h","wake":"echo hi","stop":true,"extra":1})");
    EXPECT_EQ(full.id, QString("a.b"));
    EXPECT_EQ(full.label, QString("Ada"));
    EXPECT_EQ(full.cwd, QString("/w"));
    EXPECT_EQ(full.pid, 12);
    EXPECT_EQ(full.since, 17.5);
    EXPECT_EQ(full.mode, QString("register"));
    EXPECT_EQ(full.host, QString("h"));
    EXPECT_EQ(full.wake, QString("echo hi"));
    EXPECT_TRUE(full.stop);

    // An empty label falls back to the id and an empty wake counts as none, just as if the keys
    // were missing.
    const auto bare = readRow(dir, R"({"id":"a","pid":3,"label":"","wake":""})");
    EXPECT_EQ(bare.label, QString("a"));
    EXPECT_FALSE(bare.wake);
    EXPECT_EQ(bare.mode, QString("listen"));
    EXPECT_FALSE(bare.host);
    EXPECT_FALSE(bare.stop);
    EXPECT_EQ(bare.since, 0);
}

TEST(ListenerFiles, APidOfZeroOrLessIsNeverAlive)
{
    EXPECT_TRUE(ListenerFiles::isAlive(::getpid()));
    // To kill(2), 0 and -1 mean groups of processes, not one process, so a probe that passed them
    // on could wrongly succeed.
    EXPECT_FALSE(ListenerFiles::isAlive(0));
    EXPECT_FALSE(ListenerFiles::isAlive(-1));
    EXPECT_FALSE(ListenerFiles::isAlive(endedPid()));
}

TEST(ListenerFiles, PresenceByModeHostProcessAndAge)
{
    test::TempDir dir;
    const qint64 alive = ::getpid();
    const qint64 ended = endedPid();
    const QString here = ListenerFiles::hostName();
    struct Case {
        QByteArray content;
        double age;
        bool present;
    };
    // A listening row of this host needs a live pid and an age under 10 s. A "register" row, or
    // one from another host, is judged by age alone, with the limit between 899 and 901 s: an
    // ended pid does not hide it and a live one does not prolong it. Hosts are compared as exact
    // text, so the ".local" row is still present at 60 s.
    const Case cases[] = {
        {registration("register", ended), 899, true},
        {registration("register", ended), 901, false},
        {registration("register", alive), 901, false},
        {registration("listen", alive), 9.5, true},
        {registration({}, alive), 9.5, true},
        {registration("listen", alive), 10, false},
        {registration("listen", ended), 0, false},
        {registration("listen", 0), 0, false},
        {registration("listen", -1), 0, false},
        {registration("listen", alive, here), 9.5, true},
        {registration("listen", ended, QStringLiteral("elsewhere")), 899, true},
        {registration("listen", alive, QStringLiteral("elsewhere")), 901, false},
        {registration("listen", alive, here + QStringLiteral(".local")), 60, true}, // written as another host
    };
    for (const Case& c : cases) {
        const auto row = readRow(dir, c.content);
        // The age is added to the file's own time, so 9.5 becomes seen plus 9500 ms and the result
        // does not depend on how fast the test runs.
        EXPECT_EQ(row.present(row.seen.addMSecs(static_cast<qint64>(c.age * 1000))), c.present)
            << c.content.constData() << " at " << c.age << " s";
    }
}

TEST(ListenerFiles, ScanSkipsWhatIsNotARegistrationAndHidesNoOther)
{
    EXPECT_TRUE(ListenerFiles::rows(QStringLiteral("/nonexistent/.listeners")).isEmpty());
    test::TempDir dir;
    dir.write(QStringLiteral("one.json"), R"({"id":"one","pid":1})");
    // Cut off after "label":, this file must be passed over without ending the scan.
    dir.write(QStringLiteral("two.json"), R"({"id":"two","pid":2,"label":)");
    dir.write(QStringLiteral("three.json"), R"({"id":"three","pid":3})");
    // The content would be a valid registration; only the file name keeps it out.
    dir.write(QStringLiteral("notes.txt"), R"({"id":"notes","pid":4})");
    dir.write(QStringLiteral("one.wake"), R"({"at":1})");
    QStringList ids;
    for (const auto& row : ListenerFiles::rows(dir.path()))
        ids << row.id;
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"one", "three"}));
}

TEST(ListenerFiles, SeenIsTheFileTime)
{
    test::TempDir dir;
    const Path file = dir.write(QStringLiteral("a.json"), registration("register", 1));
    QFile handle(file);
    ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
    const QDateTime then = QDateTime::currentDateTimeUtc().addSecs(-3600);
    ASSERT_TRUE(handle.setFileTime(then, QFileDevice::FileModificationTime));
    handle.close();
    const auto row = ListenerFiles::Row::read(file);
    ASSERT_TRUE(row);
    // A millisecond of slack allows for rounding when the time is stored and read back.
    EXPECT_LE(std::abs(row->seen.msecsTo(then)), 1);
    EXPECT_TRUE(row->present(then.addSecs(899)));
    // Against the current time the file is 3600 s old, far past the limit for a "register" row.
    EXPECT_FALSE(row->present());
}
