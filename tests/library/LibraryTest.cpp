/*
 * Checks how Library finds, dates and protects capture folders, mostly against real folders built
 * in a TempDir that each such test makes for itself. The listing tests compare last path
 * components, since the temporary root differs from run to run. Name parsing and the default path
 * are checked on plain strings, with no folder on disk. The last test sets modes, runs makePrivate
 * once and reads the modes back.
 */
#include "library/Library.h"

#include "support/TempDir.h"

#include <QTime>

#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace tolva;

TEST(Library, ListsCapturesNewestFirst)
{
    test::TempDir dir;
    dir.write("2025-03-07_091502.tolva/meta.json", "{}");
    dir.write("2025-03-08_101010.tolva/meta.json", "{}");
    // Has a meta.json but no .tolva ending, so it is absent from the expected list.
    dir.write("2024-11-30 17.04.09/meta.json", "{}");
    dir.makeFolder("2025-03-09_000000.tolva");           // no meta.json
    dir.makeFolder("2025-03-06_000000.tolva/meta.json"); // a folder named meta.json still counts
    // A link planted in the library would lead what is written into the capture elsewhere.
    dir.write("elsewhere/meta.json", "{}");
    // The target holds a meta.json and the name is well formed, so only being a link keeps it out;
    // if followed, 2099 would sort first.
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
    // The -2 after the time is ignored: 091502-2 still gives 09:15:02, equal to the unnumbered
    // name.
    const auto numbered = Library::namedDate("2025-03-07_091502-2.tolva");
    ASSERT_TRUE(numbered);
    EXPECT_EQ(numbered->time(), QTime(9, 15, 2));
    EXPECT_EQ(numbered, Library::namedDate("2025-03-07_091502.tolva"));
    // A day without a time gives no date, and neither does a month of 13.
    EXPECT_FALSE(Library::namedDate("2025-03-07"));
    EXPECT_FALSE(Library::namedDate("2025-13-07_091502"));
}

TEST(Library, MissingFolderAndMissingMeta)
{
    // A library folder that does not exist gives an empty list.
    EXPECT_TRUE(Library::recordings("/nonexistent/library").isEmpty());
    test::TempDir dir;
    EXPECT_FALSE(Library::metaStamp(dir.makeFolder("x.tolva")));
    dir.write("x.tolva/meta.json", "{}");
    EXPECT_TRUE(Library::metaStamp(dir.file("x.tolva")));
}

TEST(Library, DefaultPath)
{
    // Nothing stored and an empty stored string both give the default. Other results are cleaned
    // of dots: ~/../../etc becomes /home/ann/../../etc, then /etc.
    const struct {
        std::optional<QString> stored;
        QString library;
    } cases[] = {
        {std::nullopt, "/home/ann/Documents/Tolva"},
        {QString(), "/home/ann/Documents/Tolva"},
        {"/media/disk/Captures", "/media/disk/Captures"},
        {"/media/disk/Captures/../Notes/", "/media/disk/Notes"},
        // Written as a shell would: from the home folder.
        {"~", "/home/ann"},
        {"~/Notes/Tolva", "/home/ann/Notes/Tolva"},
        {"~/../../etc", "/etc"},
        // Relative, it would be another folder in each working folder: the default stands.
        {"Documents/Tolva", "/home/ann/Documents/Tolva"},
        {"./~/Documents/Tolva", "/home/ann/Documents/Tolva"},
        {"~bob/Tolva", "/home/ann/Documents/Tolva"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Library::defaultPath(c.stored, "/home/ann"), c.library) << c.stored.value_or("none").toStdString();
}

TEST(Library, WhatTolvaMadeBeforeIsMadePrivate)
{
    test::TempDir dir;
    // lstat reports a link itself, not its target. The mask drops the file type, and a failed call
    // gives 0, which matches no mode expected below.
    const auto mode = [&](const QString& name) {
        struct stat st {};
        return ::lstat(qPrintable(dir.file(name)), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    // As an earlier version left them under umask 022.
    const QStringList folders{"Library", "Library/.listeners", "Library/2025-03-07_091502.tolva",
                              "Library/2025-03-08_091502.tolva", "elsewhere"};
    for (const QString& name : folders) {
        dir.makeFolder(name);
        // Set explicitly, so the starting mode does not depend on the umask the test runs under.
        ASSERT_EQ(::chmod(qPrintable(dir.file(name)), 0755), 0);
    }
    dir.write("Library/2025-03-07_091502.tolva/meta.json", R"({"kind": "dictation"})");
    // Another recorder's capture, and a capture folder that is a link to a folder elsewhere.
    dir.write("Library/2025-03-08_091502.tolva/meta.json", R"({"kind": "recording"})");
    // The same kind as the capture that is made private, so only the link can explain why this
    // folder keeps 0755.
    dir.write("elsewhere/meta.json", R"({"kind": "dictation"})");
    ASSERT_EQ(::symlink(qPrintable(dir.file("elsewhere")), qPrintable(dir.file("Library/2025-03-09_091502.tolva"))), 0);

    Library::makePrivate(dir.file("Library"));
    EXPECT_EQ(mode("Library"), 0700u);
    EXPECT_EQ(mode("Library/.listeners"), 0700u);
    EXPECT_EQ(mode("Library/2025-03-07_091502.tolva"), 0700u);
    EXPECT_EQ(mode("Library/2025-03-08_091502.tolva"), 0755u);
    EXPECT_EQ(mode("elsewhere"), 0755u);
}
