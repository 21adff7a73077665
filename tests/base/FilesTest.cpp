/*
 * Tests the file helpers on a real file system, largely for what they must refuse. The tests build
 * folders, links and modes in a temporary folder, call a helper, and then look both at its return
 * value and at the disk, because a refusal must also leave things as they were. Links come back in
 * many of them: one must not lead a write, a removal or a lookup out of the folder it was given
 * for. The umask and the environment belong to the whole process, so tests that change them save
 * the old values first.
 */
#include "base/Files.h"

#include "support/RefusedRenames.h"
#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace tolva;

TEST(Files, AtomicWriteReplacesWholeFileAndLeavesNothingAside)
{
    test::TempDir dir;
    const Path path = dir.write("a.json", "first version, longer");
    // The new text is shorter than the old: written over it without cutting off the rest, it would
    // read `secondversion, longer`. The listing shows that no helper file stays behind.
    ASSERT_TRUE(Files::writeAtomically(path, "second"));
    EXPECT_EQ(dir.read("a.json"), QByteArray("second"));
    EXPECT_EQ(*Files::list(dir.path()), QStringList{"a.json"});
}

TEST(Files, AtomicWriteIntoMissingFolderFails)
{
    test::TempDir dir;
    EXPECT_FALSE(Files::writeAtomically(dir.file("missing/a.json"), "x"));
}

TEST(Files, ReadRefusesFilesOverItsLimit)
{
    test::TempDir dir;
    dir.write("big", QByteArray(2000, 'x'));
    // A file over the limit is refused whole, not cut to it, and the limit itself is still within:
    // 2000 bytes pass at 2000.
    EXPECT_FALSE(Files::read(dir.file("big"), 1000));
    EXPECT_EQ(Files::read(dir.file("big"), 2000)->size(), 2000);
    EXPECT_FALSE(Files::read(dir.path()));
}

TEST(Files, MoveWithoutReplaceKeepsTheTarget)
{
    test::TempDir dir;
    dir.write("a", "a");
    dir.write("b", "b");
    EXPECT_FALSE(Files::move(dir.file("a"), dir.file("b"), Files::Replace::no));
    EXPECT_EQ(dir.read("b"), QByteArray("b"));
    EXPECT_TRUE(Files::move(dir.file("a"), dir.file("b"), Files::Replace::yes));
    EXPECT_EQ(dir.read("b"), QByteArray("a"));
}

TEST(Files, MoveWithoutReplaceWorksWhereTheFileSystemCannotSaySo)
{
    // Each case runs in a process of its own, in which renames without replacing are refused as on NFS.
    for (const test::Links links : {test::Links::kept, test::Links::refused}) {
        SCOPED_TRACE(links == test::Links::kept ? "links kept" : "links refused");
        test::TempDir dir;
        dir.write("a", "a");
        dir.write("taken", "taken");
        // The child exits with 0 when both moves went as they should, 1 when one did not and 2
        // when the refusal could not be set up. It leaves through `std::_Exit`, which runs no
        // destructors, so `dir` stays the parent's to clear.
        EXPECT_EXIT(
            {
                if (!test::refuseRenamesWithoutReplace(links))
                    std::_Exit(2);
                const auto refused = Files::move(dir.file("a"), dir.file("taken"), Files::Replace::no);
                const bool kept =
                    !refused && refused.error().code == EEXIST && dir.read("taken") == "taken" && dir.read("a") == "a";
                const bool moved = Files::move(dir.file("a"), dir.file("free"), Files::Replace::no).has_value() &&
                                   dir.read("free") == "a" && !Files::exists(dir.file("a"));
                std::_Exit(kept && moved ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST(Files, FileInsideRejectsNamesThatLeaveTheFolder)
{
    test::TempDir dir;
    const Path capture = dir.makeFolder("c.tolva");
    dir.write("c.tolva/annotations/a01.png", "png");
    dir.write("secret", "s");
    ASSERT_EQ(::symlink(qPrintable(dir.file("secret")), qPrintable(dir.file("c.tolva/link.png"))), 0);

    struct Case {
        QString name;
        bool inside;
    };
    // `audio.m4a` does not exist, so a name need not be there yet to count as inside.
    // `annotations/../../secret` starts in the folder and ends beside it, and `link.png` lies in
    // the folder but leads to `secret`. The name with a zero character would end at `a` for a
    // system call.
    for (const Case& c : {Case{"audio.m4a", true}, Case{"annotations/a01.png", true}, Case{"../secret", false},
                          Case{"annotations/../../secret", false}, Case{"/etc/passwd", false}, Case{"", false},
                          Case{".", false}, Case{"a\\b", false}, Case{QString("a") + QChar(0) + "b", false},
                          Case{"link.png", false}, Case{"annotations//a01.png", false}}) {
        const auto inside = Files::fileInside(capture, c.name);
        EXPECT_EQ(inside.has_value(), c.inside) << c.name.toStdString();
        if (inside) {
            // The path comes back as the folder and the name joined, with nothing resolved.
            EXPECT_EQ(*inside, capture + "/" + c.name);
        }
    }
}

TEST(Files, PrivateTempFolderIsOnlyTheOwners)
{
    auto folder = Files::makePrivateTempFolder("tolva-test-private-");
    ASSERT_TRUE(folder);
    struct stat st {};
    ASSERT_EQ(::stat(qPrintable(*folder), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(Files::removeTree(*folder));
}

namespace {

// Looks at the entry itself through `lstat`, not at what a link points to, and keeps the setuid,
// setgid and sticky bits, so that one of them set by mistake fails the comparison.
mode_t modeOf(const Path& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(qPrintable(path), &st), 0) << qPrintable(path);
    return st.st_mode & 07777;
}

} // namespace

TEST(Files, WhatIsWrittenIsThePersonsAloneAndExistingModesStay)
{
    test::TempDir dir;
    // A umask of 022 would leave 0755 and 0644 on what is made with the usual modes, so the 0700
    // and 0600 below must come from the helpers themselves.
    const mode_t before = ::umask(022);
    ASSERT_TRUE(Files::makeFolder(dir.file("library/capture.tolva")));
    ASSERT_TRUE(Files::writeAtomically(dir.file("library/capture.tolva/meta.json"), "{}"));
    ASSERT_TRUE(Files::append(dir.file("library/log"), "line\n"));
    ASSERT_TRUE(Files::writeInPlace(dir.file("library/agent.wake"), "{}"));
    EXPECT_EQ(modeOf(dir.file("library")), 0700u);
    EXPECT_EQ(modeOf(dir.file("library/capture.tolva")), 0700u);
    for (const char* file : {"library/capture.tolva/meta.json", "library/log", "library/agent.wake"})
        EXPECT_EQ(modeOf(dir.file(file)), 0600u) << file;

    // A folder the person opened up stays open; so does a file appended to.
    ASSERT_EQ(::chmod(qPrintable(dir.file("library")), 0755), 0);
    ASSERT_EQ(::chmod(qPrintable(dir.file("library/log")), 0644), 0);
    ASSERT_TRUE(Files::makeFolder(dir.file("library")));
    ASSERT_TRUE(Files::append(dir.file("library/log"), "more\n"));
    EXPECT_EQ(modeOf(dir.file("library")), 0755u);
    EXPECT_EQ(modeOf(dir.file("library/log")), 0644u);
    ::umask(before);
}

TEST(Files, OnlyRegularFilesAreReadOrWrittenAndNothingBlocks)
{
    test::TempDir dir;
    const Path real = dir.write("real.json", "{}");
    dir.write("elsewhere/precious", "keep me");
    ASSERT_EQ(::symlink(qPrintable(real), qPrintable(dir.file("link.json"))), 0);
    ASSERT_EQ(::symlink(qPrintable(dir.file("elsewhere/precious")), qPrintable(dir.file("planted.wake"))), 0);
    ASSERT_EQ(::symlink(qPrintable(dir.file("elsewhere/missing")), qPrintable(dir.file("dangling.gone"))), 0);
    ASSERT_EQ(::mkfifo(qPrintable(dir.file("fifo.json")), 0600), 0);
    dir.makeFolder("folder.json");

    // Reading may follow a link to a regular file, writing may not: a planted link would otherwise
    // send the bytes to another file.
    struct Case {
        Path path;
        bool readable;
        bool writable;
    };
    // A FIFO without a writer would hold a plain open or read for ever; the test itself would hang.
    for (const Case& c :
         {Case{real, true, true}, Case{dir.file("link.json"), true, false}, Case{dir.file("planted.wake"), true, false},
          Case{dir.file("dangling.gone"), false, false}, Case{dir.file("fifo.json"), false, false},
          Case{dir.file("folder.json"), false, false}, Case{"/dev/zero", false, false}}) {
        EXPECT_EQ(Files::read(c.path).has_value(), c.readable) << qPrintable(c.path);
        // `/dev/zero` is tried for reading alone, where the data would never end.
        if (c.path.startsWith("/dev/"))
            continue;
        EXPECT_EQ(Files::writeInPlace(c.path, "{\"x\":1}").has_value(), c.writable) << qPrintable(c.path);
        EXPECT_EQ(Files::append(c.path, "\n").has_value(), c.writable) << qPrintable(c.path);
    }
    EXPECT_EQ(dir.read("elsewhere/precious"), QByteArray("keep me"));
    EXPECT_FALSE(Files::exists(dir.file("elsewhere/missing")));
    EXPECT_EQ(dir.read("real.json"), QByteArray("{\"x\":1}\n"));
}

TEST(Files, AFolderOthersWriteBesideMustBeOursItself)
{
    test::TempDir dir;
    dir.makeFolder("real");
    dir.makeFolder("elsewhere");
    dir.write("file", "x");
    ASSERT_EQ(::symlink(qPrintable(dir.file("elsewhere")), qPrintable(dir.file("linked"))), 0);
    ASSERT_EQ(::symlink(qPrintable(dir.file("gone")), qPrintable(dir.file("dangling"))), 0);
    struct Case {
        const char* name;
        bool usable;
    };
    for (const Case& c : {Case{"real", true}, Case{"new/deeper", true}, Case{"linked", false}, Case{"dangling", false},
                          Case{"file", false}}) {
        // `makeOwnFolder` comes first because `new/deeper` exists only once it has been made.
        // `linked` leads to a folder of the same owner and is refused all the same: the entry
        // itself must be a folder.
        EXPECT_EQ(Files::makeOwnFolder(dir.file(c.name)).has_value(), c.usable) << c.name;
        EXPECT_EQ(Files::isOwnFolder(dir.file(c.name)), c.usable) << c.name;
    }
    EXPECT_TRUE(Files::isFolder(dir.file("linked"))) << "a link to a folder is still one for those who may follow it";
    EXPECT_FALSE(Files::exists(dir.file("gone")));
}

TEST(Files, EachKindOfRecordHasItsBound)
{
    test::TempDir dir;
    // Two MiB is over the bound of the five small records and within that of the other five.
    // Twenty MiB is over the middle ones and still within that of `captures.json`. `read` gets no
    // limit here, so the bound follows from the file's name.
    const QByteArray two(2 * 1024 * 1024, ' ');
    struct Case {
        QString name;
        bool readable;
    };
    for (const Case& c :
         {Case{"meta.json", false}, Case{"delivered.json", false}, Case{"shape.json", false}, Case{"claim.json", false},
          Case{"sent.json", false}, Case{"transcript.json", true}, Case{"session.json", true}, Case{"ink.json", true},
          Case{"dictionary.json", true}, Case{"captures.json", true}}) {
        EXPECT_EQ(Files::read(dir.write(c.name, two)).has_value(), c.readable) << qPrintable(c.name);
        // The same names can be read when small, so the refusal above was about size.
        EXPECT_TRUE(Files::read(dir.write(c.name, "{}"))) << qPrintable(c.name);
    }
    const QByteArray twenty(20 * 1024 * 1024, ' ');
    for (const char* name : {"transcript.json", "session.json", "ink.json", "dictionary-rules.json"})
        EXPECT_FALSE(Files::read(dir.write(name, twenty))) << name;
    EXPECT_TRUE(Files::read(dir.write("captures.json", twenty)));
}

TEST(Files, FileInsideRefusesAFolderOnTheWayThatIsALink)
{
    test::TempDir dir;
    const Path capture = dir.makeFolder("c.tolva");
    dir.makeFolder("elsewhere");
    dir.write("elsewhere/a01.png", "png");
    ASSERT_EQ(::symlink(qPrintable(dir.file("elsewhere")), qPrintable(dir.file("c.tolva/annotations"))), 0);
    // The names are a file that exists behind the link, one that does not, and one in a folder
    // that does not. None may pass, as a later write would land in `elsewhere`.
    for (const char* name : {"annotations/a01.png", "annotations/new.png", "annotations/deeper/new.png"})
        EXPECT_FALSE(Files::fileInside(capture, QString::fromLatin1(name))) << name;
    // `frames` does not exist yet, which is no reason to refuse.
    EXPECT_TRUE(Files::fileInside(capture, u"frames/new.jpg"));
}

TEST(Files, RemovingATreeNeverFollowsALink)
{
    test::TempDir dir;
    dir.write("outside/keep", "k");
    dir.write("tree/a/b/file", "f");
    dir.write("tree/hidden/.dot", "d");
    // Going into this link while clearing `tree` would delete `outside/keep`.
    ASSERT_EQ(::symlink(qPrintable(dir.file("outside")), qPrintable(dir.file("tree/a/link"))), 0);
    ASSERT_EQ(::symlink(qPrintable(dir.file("outside")), qPrintable(dir.file("frames"))), 0);

    ASSERT_TRUE(Files::removeTree(dir.file("tree")));
    EXPECT_FALSE(Files::exists(dir.file("tree")));
    // A link given as the tree goes, and only the link.
    ASSERT_TRUE(Files::removeTree(dir.file("frames")));
    EXPECT_FALSE(QFileInfo(dir.file("frames")).isSymLink());
    EXPECT_EQ(dir.read("outside/keep"), QByteArray("k"));
    // A tree that is not there counts as removed.
    EXPECT_TRUE(Files::removeTree(dir.file("never-there")));
}

TEST(Files, TheTemporaryRuntimeFolderIsUsedOnlyWhenItIsOurs)
{
    test::TempDir dir;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray temp = qgetenv("TMPDIR");
    // Without this variable `runtimeDir` turns to the temporary folder, which is here the test's
    // own.
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", dir.path().toUtf8());
    const Path shared = dir.file(QStringLiteral("tolva-runtime-%1").arg(::getuid()));
    const Path own = Paths::join(Paths::cacheFolder(), "runtime");

    EXPECT_EQ(Paths::runtimeDir(), shared); // made now, ours alone
    EXPECT_EQ(modeOf(shared), 0700u);
    // Once others may write to it, the folder no longer counts as ours, though its owner is the
    // same, and the one in the cache is used.
    ASSERT_EQ(::chmod(qPrintable(shared), 0777), 0);
    EXPECT_EQ(Paths::runtimeDir(), own);
    ASSERT_EQ(::rmdir(qPrintable(shared)), 0);
    dir.makeFolder("someone-elses");
    // Despite its name the target belongs to the same user, so it is the link that is refused.
    ASSERT_EQ(::symlink(qPrintable(dir.file("someone-elses")), qPrintable(shared)), 0);
    EXPECT_EQ(Paths::runtimeDir(), own);
    EXPECT_EQ(modeOf(own), 0700u);

    qputenv("TMPDIR", temp);
    // A variable set to nothing is still set, so one that was not there before must be removed
    // again.
    if (temp.isEmpty())
        qunsetenv("TMPDIR");
    if (!runtime.isEmpty())
        qputenv("XDG_RUNTIME_DIR", runtime);
}
