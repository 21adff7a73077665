#include "library/Library.h"

#include "support/TempDir.h"

#include <QTime>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace tolva;

TEST(Library, ListsCapturesNewestFirst)
{
    test::TempDir dir;
    dir.write("2025-03-07_091502.tolva/meta.json", "{}");
    dir.write("2025-03-08_101010.tolva/meta.json", "{}");
    dir.write("2024-11-30 17.04.09/meta.json", "{}");
    dir.makeFolder("2025-03-09_000000.tolva");           // no meta.json
    dir.makeFolder("2025-03-06_000000.tolva/meta.json"); // a folder named meta.json still counts
    // A link planted in the library would lead what is written into the capture elsewhere.
    dir.write("elsewhere/meta.json", "{}");
    ASSERT_EQ(::symlink(qPrintable(dir.file("elsewhere")), qPrintable(dir.file("2099-01-01_000000.tolva"))), 0);
    const auto list = Library::recordings(dir.path());
    QStringList names;
    for (const auto& path : list)
        names << Paths::lastComponent(path);
    EXPECT_EQ(names, (QStringList{"2025-03-08_101010.tolva", "2025-03-07_091502.tolva", "2025-03-06_000000.tolva"}));
}

TEST(Library, UndatedNamesUseTheCreationDate)
{
    test::TempDir dir;
    dir.write("notes.tolva/meta.json", "{}");
    dir.write("2000-01-01_000000.tolva/meta.json", "{}");
    const auto list = Library::recordings(dir.path());
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(Paths::lastComponent(list[0]), QString("notes.tolva")); // made now, so newer than 2000
    EXPECT_TRUE(Library::madeAt(list[0]));
}

TEST(Library, NumberedNamesShareTheirDate)
{
    const auto numbered = Library::namedDate("2025-03-07_091502-2.tolva");
    ASSERT_TRUE(numbered);
    EXPECT_EQ(numbered->time(), QTime(9, 15, 2));
    EXPECT_EQ(numbered, Library::namedDate("2025-03-07_091502.tolva"));
    EXPECT_FALSE(Library::namedDate("2025-03-07"));
    EXPECT_FALSE(Library::namedDate("2025-13-07_091502"));
}

TEST(Library, MissingFolderAndMissingMeta)
{
    EXPECT_TRUE(Library::recordings("/nonexistent/library").isEmpty());
    test::TempDir dir;
    EXPECT_FALSE(Library::metaStamp(dir.makeFolder("x.tolva")));
    dir.write("x.tolva/meta.json", "{}");
    EXPECT_TRUE(Library::metaStamp(dir.file("x.tolva")));
}

TEST(Library, DefaultPath)
{
    EXPECT_EQ(Library::defaultPath(std::nullopt, "/home/ann"), QString("/home/ann/Documents/Tolva"));
    EXPECT_EQ(Library::defaultPath(QString(), "/home/ann"), QString("/home/ann/Documents/Tolva"));
    EXPECT_EQ(Library::defaultPath(QString("/media/disk/Captures"), "/home/ann"), QString("/media/disk/Captures"));
}
