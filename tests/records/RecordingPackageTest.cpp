/*
 * Checks that folder names are built from local time, that dates can be read back from them, and
 * that the package extension is recognised exactly.
 */
#include "records/RecordingPackage.h"

#include <gtest/gtest.h>

using namespace tolva;

TEST(RecordingPackage, NamesAreLocalTimeDigits)
{
    const QDateTime t(QDate(2025, 3, 7), QTime(9, 15, 2), Qt::LocalTime);
    EXPECT_EQ(RecordingPackage::folderName(t), QString("2025-03-07_091502.tolva"));
}

TEST(RecordingPackage, DatesFromNames)
{
    const QDateTime expected(QDate(2025, 3, 7), QTime(9, 15, 2), Qt::LocalTime);
    EXPECT_EQ(RecordingPackage::date(u"2025-03-07_091502.tolva"), expected);
    EXPECT_EQ(RecordingPackage::date(u"2025-03-07_091502"), expected);
    // The spaced and dotted form is a date only without the extension; the same name with .tolva
    // is refused below, as are a "-1" suffix and month 13.
    EXPECT_TRUE(RecordingPackage::date(u"2024-11-30 17.04.09"));
    for (const char16_t* none : {u"2024-11-30 17.04.09.tolva", u"2025-03-07_091502-1.tolva", u"notes", u"notes.tolva",
                                 u"2025-13-07_091502.tolva"})
        EXPECT_FALSE(RecordingPackage::date(none)) << QString::fromUtf16(none).toStdString();
}

TEST(RecordingPackage, ExtensionIsExactAndCaseSensitive)
{
    EXPECT_TRUE(RecordingPackage::hasExtension("/lib/2025-03-07_091502.tolva"));
    EXPECT_TRUE(RecordingPackage::hasExtension("/lib/x.tolva/"));
    EXPECT_FALSE(RecordingPackage::hasExtension("/lib/x.Tolva"));
    EXPECT_FALSE(RecordingPackage::hasExtension("/lib/x"));
    // A name that is nothing but the extension does not count as a package.
    EXPECT_FALSE(RecordingPackage::hasExtension("/lib/.tolva"));
}
