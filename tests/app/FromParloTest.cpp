/*
 * Checks the one-time import of Parlo's settings into this app's store. Each fixture test writes a
 * parlo.json, runs importSettings() and then looks at the store, the log and the untouched source
 * file. A done mark in the store ends the import for good, whether it copied something, found no
 * file or could not read it. The last test calls plan(), which picks the values, without any
 * files.
 */
#include "app/FromParlo.h"

#include "base/Files.h"
#include "base/Log.h"
#include "settings/SettingsStore.h"
#include "support/TempDir.h"

#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace tolva;

namespace {

class FromParloTest : public ::testing::Test {
protected:
    void SetUp() override { Log::setPath(m_dir.file(QStringLiteral("Tolva.log"))); }

    // Opening for writing truncates, so a second call replaces the content, and the file is closed
    // on return, before the importer reads it. A failed ASSERT here leaves only this helper, not
    // the calling test.
    void writeParlo(const QByteArray& bytes)
    {
        QFile file(m_parlo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QString log()
    {
        // Lines may still be waiting to be written, so they are flushed before the file is read.
        Log::flush();
        QFile file(m_dir.file(QStringLiteral("Tolva.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    test::TempDir m_dir;
    // Built from m_dir, as is m_store, so m_dir has to stay declared above both.
    Path m_parlo = m_dir.file(QStringLiteral("parlo.json"));
    SettingsStore m_store{m_dir.file(QStringLiteral("settings.json"))};
};

} // namespace

TEST_F(FromParloTest, CopiesOnlyAllowedKeysThisAppDoesNotHoldYet)
{
    writeParlo(R"({"holdKey": "option", "fadeHold": 6, "saveDirPath": "/elsewhere", "keepAudio": "week",
                   "shortcut.hold": "49,256", "SUEnableAutomaticChecks": true, "NSWindow Frame": "x"})");
    // A value already held here wins over Parlo's "week", which leaves two of the seven keys to
    // copy.
    m_store.set(QStringLiteral("keepAudio"), QStringLiteral("forever"));
    FromParlo::importSettings(m_store, m_parlo);
    EXPECT_EQ(m_store.value(QStringLiteral("holdKey")).toString(), QStringLiteral("option"));
    EXPECT_EQ(m_store.value(QStringLiteral("fadeHold")).toInt(), 6);
    EXPECT_EQ(m_store.value(QStringLiteral("keepAudio")).toString(), QStringLiteral("forever"));
    for (const char* never : {"saveDirPath", "shortcut.hold", "SUEnableAutomaticChecks", "NSWindow Frame"})
        EXPECT_FALSE(m_store.isStored(QString::fromLatin1(never))) << never;
    EXPECT_TRUE(m_store.boolean(FromParlo::doneKey));
    EXPECT_TRUE(log().contains(QStringLiteral("from-parlo: imported 2 settings (fadeHold, holdKey)")));

    // Once done, a later launch copies nothing, even what Parlo changed meanwhile.
    writeParlo(R"({"penWidthIndex": 2})");
    FromParlo::importSettings(m_store, m_parlo);
    EXPECT_FALSE(m_store.isStored(QStringLiteral("penWidthIndex")));
    // The second run adds no line, so the count stays at the one from the first import.
    EXPECT_EQ(log().count(QStringLiteral("from-parlo:")), 1);
}

TEST_F(FromParloTest, NoParloFileIsNotedAndMarksTheImportDone)
{
    FromParlo::importSettings(m_store, m_parlo);
    EXPECT_TRUE(m_store.boolean(FromParlo::doneKey));
    EXPECT_TRUE(log().contains(QStringLiteral("from-parlo: no Parlo settings on this computer")));
}

TEST_F(FromParloTest, AMalformedParloFileIsSurvivedAndLeftAsItIs)
{
    // An object cut short, valid JSON that is an array rather than an object, and bytes that are
    // not UTF-8.
    for (const QByteArray& bad :
         {QByteArray("{\"holdKey\": \"option\","), QByteArray("[1, 2]"), QByteArray("\xff\xfe")}) {
        // Each case needs its own store, because the done mark set by one would make the next
        // import do nothing.
        SettingsStore store(
            m_dir.file(QStringLiteral("settings-") + QString::number(qHash(bad)) + QStringLiteral(".json")));
        writeParlo(bad);
        FromParlo::importSettings(store, m_parlo);
        EXPECT_TRUE(store.boolean(FromParlo::doneKey));
        EXPECT_FALSE(store.isStored(QStringLiteral("holdKey")));
        QFile file(m_parlo);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bad) << "Parlo's file is only ever read";
        EXPECT_FALSE(Files::exists(m_parlo + QStringLiteral(".bad")));
    }
    // The three cases share one log, with one line each.
    EXPECT_EQ(log().count(QStringLiteral("from-parlo: Parlo's settings could not be read")), 3);
}

TEST(FromParloPlan, ValuesAreCopiedAsTheyStandInTheAllowedOrder)
{
    const QJsonObject source = QJsonDocument::fromJson(R"({"penColorIndex": 1, "sphereOrigin": "10.0,20.0",
                                                           "holdKeyTrace": true, "micDeviceUID": 7})")
                                   .object();
    // sphereOrigin counts as already held and holdKeyTrace is not copied, which leaves two.
    // QJsonObject lists its keys sorted, hence the alphabetical expectation.
    const QJsonObject copied = FromParlo::plan(source, {QStringLiteral("sphereOrigin")}, FromParlo::allowed());
    EXPECT_EQ(copied.keys(), (QStringList{"micDeviceUID", "penColorIndex"}));
    // toInt() gives 0 for a JSON string, so 7 shows that the number stayed a number.
    EXPECT_EQ(copied.value(QStringLiteral("micDeviceUID")).toInt(), 7) << "no conversion, no type test";
    EXPECT_TRUE(FromParlo::isNever(QStringLiteral("importedFromParlo")));
    EXPECT_TRUE(FromParlo::isNever(QStringLiteral("recordingsTotal")));
}
