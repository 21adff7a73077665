#include "base/Files.h"

#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tolva;

TEST(Files, AtomicWriteReplacesWholeFileAndLeavesNothingAside)
{
    test::TempDir dir;
    const Path path = dir.write("a.json", "first version, longer");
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
    for (const Case& c : {Case{"audio.m4a", true}, Case{"annotations/a01.png", true}, Case{"../secret", false},
                          Case{"annotations/../../secret", false}, Case{"/etc/passwd", false}, Case{"", false},
                          Case{".", false}, Case{"a\\b", false}, Case{QString("a") + QChar(0) + "b", false},
                          Case{"link.png", false}, Case{"annotations//a01.png", false}}) {
        const auto inside = Files::fileInside(capture, c.name);
        EXPECT_EQ(inside.has_value(), c.inside) << c.name.toStdString();
        if (inside) {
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
