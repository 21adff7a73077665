/*
 * Checks Settings against real files in a temporary folder: defaults, migrations of older keys,
 * clamping of bad values, and what happens to a file that is malformed, unreadable or behind a
 * link. The Settings accessors are static and work on a standard store, which the fixture replaces
 * with one over its own settings.json. Tests write the file first, reopen the store with use(),
 * then mostly call registerDefaults() before reading. What reached the disk is checked by parsing
 * the file again, apart from the store.
 */
#include "settings/Settings.h"
#include "settings/SettingsStore.h"

#include "base/Files.h"
#include "base/Json.h"
#include "support/LogText.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace tolva;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { use(); }
    // The override is a raw pointer into the fixture, so it must be cleared before the store is
    // destroyed.
    void TearDown() override { SettingsStore::overrideStandard(nullptr); }

    /// A store over the file as it stands now, as a fresh launch would read it.
    void use(const QJsonObject& stored = {})
    {
        // Called without values this writes nothing and leaves an existing file alone, so a test
        // can put any bytes there with dir.write() and then call use().
        if (!stored.isEmpty())
            dir.write("settings.json", *Json::write(stored, Json::Form::pretty));
        // Assigning the new store destroys the old one, so the standard must stop pointing at it
        // first.
        SettingsStore::overrideStandard(nullptr);
        store = std::make_unique<SettingsStore>(dir.file("settings.json"));
        SettingsStore::overrideStandard(store.get());
    }
    // Needs a file that holds a valid object, so call it only after something was written.
    QJsonObject onDisk() const { return *Json::parseObject(dir.read("settings.json")); }

    // Declared before the store, so the folder outlives it: members are destroyed in reverse
    // order.
    test::TempDir dir;
    std::unique_ptr<SettingsStore> store;
};

} // namespace

TEST_F(SettingsTest, FreshInstallationReadsTheDefaults)
{
    Settings::registerDefaults();
    EXPECT_EQ(Settings::penColorName(), Settings::PenColor::blue);
    EXPECT_EQ(Settings::penWidthIndex(), 1);
    EXPECT_EQ(Settings::penWidth(), 6);
    EXPECT_EQ(Settings::fadeHold(), 3.0);
    EXPECT_EQ(Settings::drawKey(), DrawKey::control);
    EXPECT_TRUE(Settings::shareUsage());
    EXPECT_TRUE(Settings::voiceCommands());
    EXPECT_EQ(Settings::shortcut(Shortcut::undo), (KeyCombo{6, 0}));
    EXPECT_EQ(Settings::keepAudio(), KeepAudio::Setting::never);
    EXPECT_EQ(Settings::shapeModel(), ShapeModel::none);
    EXPECT_TRUE(Settings::shapeCleanup());
    EXPECT_TRUE(Settings::shapeAdapt());
    EXPECT_EQ(Settings::holdKey(), HoldKey::fn);
    EXPECT_EQ(Settings::holdToCapture(), HoldKey::fn);
    EXPECT_EQ(Settings::saveDirPath(), Paths::home() + "/Documents/Tolva");
    // Defaults are never written.
    EXPECT_FALSE(Files::exists(dir.file("settings.json")));
}

TEST_F(SettingsTest, MigrationsRunBeforeDefaults)
{
    // The old persistDrawings becomes a fadeHold of 0 instead of the default 3, and old colour
    // position 0 becomes "red". The two canvas keys are removed, while the two keys that were
    // converted stay in the file.
    use({{"persistDrawings", true}, {"penColorIndex", 0}, {"canvasRect", "x"}, {"shortcut.canvas", "1,2"}});
    Settings::registerDefaults();
    // The fallback of -1 keeps a missing key from passing as the expected 0.
    EXPECT_EQ(onDisk().value("fadeHold").toDouble(-1), 0.0);
    EXPECT_EQ(onDisk().value("penColor").toString(), QString("red"));
    EXPECT_FALSE(onDisk().contains("canvasRect"));
    EXPECT_FALSE(onDisk().contains("shortcut.canvas"));
    EXPECT_TRUE(onDisk().contains("persistDrawings"));
    EXPECT_TRUE(onDisk().contains("penColorIndex"));
}

TEST_F(SettingsTest, MigrationsLeaveStoredValuesAlone)
{
    // Both old keys have a newer value beside them, and the newer one wins: the hold stays at 6
    // and the colour at green.
    use({{"persistDrawings", true}, {"fadeHold", 6.0}, {"penColorIndex", 0}, {"penColor", "green"}});
    Settings::registerDefaults();
    EXPECT_EQ(Settings::fadeHold(), 6.0);
    EXPECT_EQ(Settings::penColorName(), Settings::PenColor::green);
}

TEST_F(SettingsTest, OldColourPositionsAreClamped)
{
    // Positions outside the old list go to its nearest end: 9 to white, -2 to red.
    for (auto [index, name] : {std::pair{9, "white"}, std::pair{-2, "red"}, std::pair{1, "blue"}}) {
        // Writing the whole file anew drops the penColor that the previous round migrated; left
        // there, it would win over the position under test.
        dir.write("settings.json", *Json::write(QJsonObject{{"penColorIndex", index}}, Json::Form::pretty));
        use();
        Settings::registerDefaults();
        EXPECT_EQ(onDisk().value("penColor").toString(), QString(name)) << index;
    }
}

TEST_F(SettingsTest, AccessorsClampAndFallBack)
{
    // Each value here has the wrong type, is out of range, is unknown or is an older spelling,
    // except the false for shapeAdapt, which must survive as a real choice. The text "no" is not a
    // boolean, so shapeCleanup keeps its default of true.
    use({{"penColor", "purple"},
         {"penWidthIndex", 5},
         {"keepAudio", "days7"},
         {"shapeCleanup", "no"},
         {"holdKey", "rightOption"},
         {"saveDirPath", ""},
         {"shapeAdapt", false}});
    Settings::registerDefaults();
    EXPECT_EQ(Settings::penColorName(), Settings::PenColor::blue);
    // Blue is position 0 in the present order, whereas the old positions handled by the migration
    // began with red.
    EXPECT_EQ(Settings::penColorIndex(), 0);
    EXPECT_EQ(Settings::penWidthIndex(), 2);
    EXPECT_EQ(Settings::penWidth(), 10);
    EXPECT_EQ(Settings::keepAudio(), KeepAudio::Setting::never);
    EXPECT_TRUE(Settings::shapeCleanup());
    EXPECT_FALSE(Settings::shapeAdapt());
    EXPECT_EQ(Settings::holdKey(), HoldKey::option);
    EXPECT_EQ(Settings::saveDirPath(), Paths::home() + "/Documents/Tolva");

    // The setters clamp too: a width index of -1 is read back as 0, and colour positions 7 and -1
    // store the last and the first name.
    Settings::setPenWidthIndex(-1);
    EXPECT_EQ(Settings::penWidthIndex(), 0);
    Settings::setPenColorIndex(7);
    EXPECT_EQ(onDisk().value("penColor").toString(), QString("white"));
    Settings::setPenColorIndex(-1);
    EXPECT_EQ(onDisk().value("penColor").toString(), QString("blue"));
}

TEST_F(SettingsTest, HoldToCaptureFollowsTheStartKey)
{
    struct Case {
        const char* holdKey;
        const char* holdToCapture;
        HoldKey expected;
    };
    // Without a stored choice the hold key follows the start key: command and option give the
    // shortcut, off gives off. A stored "off" is kept. A stored "option" cannot be held, so with
    // the start key fn the answer is fn.
    for (const Case& c : {Case{"command", nullptr, HoldKey::shortcut}, Case{"fn", "off", HoldKey::off},
                          Case{"command", "off", HoldKey::off}, Case{"fn", "option", HoldKey::fn},
                          Case{"option", nullptr, HoldKey::shortcut}, Case{"off", nullptr, HoldKey::off}}) {
        QJsonObject stored{{"holdKey", c.holdKey}};
        if (c.holdToCapture)
            stored.insert("holdToCapture", c.holdToCapture);
        dir.write("settings.json", *Json::write(stored, Json::Form::pretty));
        use();
        EXPECT_EQ(Settings::holdToCapture(), c.expected)
            << c.holdKey << " " << (c.holdToCapture ? c.holdToCapture : "-");
        // Chosen means that a value is stored, even one such as "option" that is not used.
        EXPECT_EQ(Settings::holdToCaptureChosen(), c.holdToCapture != nullptr);
    }
}

TEST_F(SettingsTest, FramesAndPointsReadAndWriteTheirText)
{
    struct Case {
        const char* text;
        std::optional<Rect> frame;
    };
    // Pieces that are empty or not numbers are skipped and four must remain, so "10,x,20,300,200"
    // is a frame. 1e999 is beyond the range of a double and yields no frame.
    for (const Case& c : {Case{"10,20,300,200", Rect{10, 20, 300, 200}}, Case{"10,20,300", std::nullopt},
                          Case{"10,x,20,300,200", Rect{10, 20, 300, 200}},
                          Case{"10,,20,300,200", Rect{10, 20, 300, 200}}, Case{"1e999,1,2,3", std::nullopt}}) {
        Settings::store().set("settingsFrame", c.text);
        EXPECT_EQ(Settings::settingsFrame(), c.frame) << c.text;
    }
    Settings::setSettingsFrame(Rect{0, 0, 780, 540});
    // Whole numbers are written with a decimal, as in "780.0".
    EXPECT_EQ(onDisk().value("settingsFrame").toString(), QString("0.0,0.0,780.0,540.0"));
    Settings::setSphereOrigin(Point{12.5, -3});
    EXPECT_EQ(onDisk().value("sphereOrigin").toString(), QString("12.5,-3.0"));
    EXPECT_EQ(Settings::sphereOrigin(), (Point{12.5, -3}));
    // Setting no origin removes the key instead of storing an empty value.
    Settings::setSphereOrigin(std::nullopt);
    EXPECT_FALSE(onDisk().contains("sphereOrigin"));
}

TEST_F(SettingsTest, AMissingMicrophoneIsReportedOncePerAbsence)
{
    bool attached = false;
    const auto said = [] {
        return test::logText().count(QStringLiteral("settings: chosen mic usb-mic is not attached"));
    };
    // The log may already hold this line, so the counts are taken relative to this one.
    const qsizetype before = said();
    // The lookup reads the local flag by reference, so changing the flag plugs the microphone in
    // or out. It is removed at the end because it would otherwise outlive that flag.
    Settings::setDeviceLookup([&](const QString&) { return attached; });
    Settings::setMicDeviceUID(QString("usb-mic"));
    EXPECT_EQ(Settings::micDeviceUID(), std::nullopt);
    EXPECT_EQ(Settings::micDeviceUID(), std::nullopt);
    EXPECT_EQ(said(), before + 1) << "once while it stays away";
    attached = true;
    EXPECT_EQ(Settings::micDeviceUID(), QString("usb-mic"));
    attached = false;
    EXPECT_EQ(Settings::micDeviceUID(), std::nullopt);
    EXPECT_EQ(said(), before + 2) << "again once it was seen and went away";
    attached = true;
    // This identifier is refused although the lookup says that it is attached.
    Settings::store().set("micDeviceUID", "CADefaultDeviceAggregate-1");
    EXPECT_EQ(Settings::micDeviceUID(), std::nullopt);
    Settings::setDeviceLookup(nullptr);
}

TEST_F(SettingsTest, MalformedFileIsMovedAsideAndDefaultsApply)
{
    // The bad bytes move to settings.json.bad, which frees the name, so later changes are saved to
    // a new, valid file.
    dir.write("settings.json", "{ not json");
    use();
    Settings::registerDefaults();
    EXPECT_EQ(Settings::penWidthIndex(), 1);
    EXPECT_EQ(dir.read("settings.json.bad"), QByteArray("{ not json"));
    Settings::setShapeConcise(true);
    EXPECT_TRUE(onDisk().value("shapeConcise").toBool());
}

TEST_F(SettingsTest, AFileThatCannotBeReadIsKeptAndNeverWrittenOver)
{
    const Path file = dir.file("settings.json");
    // The stored width index is 2 and the default is 1, so reading 1 below shows that nothing was
    // taken from the file.
    const QByteArray chosen = R"({"penWidthIndex": 2, "holdKey": "shortcut"})";
    struct Case {
        const char* what;
        std::function<void()> make;
        std::function<bool()> unchanged;
    };
    // Three things that cannot be read as settings, each with a check that it was left untouched.
    // A plain open of a FIFO for reading waits for a writer, so a store that did so would hang
    // here. The large file is valid JSON padded with 4 MiB of spaces, so only its size speaks
    // against it.
    const Case cases[] = {
        {"a folder", [&] { ASSERT_TRUE(Files::makeFolder(file, 0700)); },
         [&] { return QFileInfo(file).isDir() && QDir(file).isEmpty(); }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.toLocal8Bit().constData(), 0600), 0); },
         [&] { return QFileInfo(file).isFile() == false && QFileInfo(file).exists(); }},
        {"too large", [&] { dir.write("settings.json", chosen + QByteArray(4 * 1024 * 1024, ' ')); },
         [&] {
             QFile big(file);
             return big.open(QIODevice::ReadOnly) && big.readAll().startsWith(chosen) && big.size() > 4 << 20;
         }},
    };
    const auto kept = [] { return test::logText().count("the file is kept as it is and changes are not saved"); };
    const auto before = kept();
    for (const Case& c : cases) {
        // The previous case leaves a folder, a FIFO or a file under the same name. Only one of the
        // two removals fits each kind, so their results are ignored.
        SCOPED_TRACE(c.what);
        (void)QDir(file).removeRecursively();
        (void)QFile::remove(file);
        c.make();
        use();
        Settings::registerDefaults();
        EXPECT_TRUE(store->unreadable());
        EXPECT_EQ(Settings::penWidthIndex(), 1);
        Settings::setShapeConcise(true);
        Settings::setPenWidthIndex(0);
        // The change holds for this run, but the person's own file stays as it was.
        EXPECT_EQ(Settings::penWidthIndex(), 0);
        EXPECT_TRUE(c.unchanged());
        EXPECT_FALSE(Files::exists(dir.file("settings.json.bad")));
    }
    // One line for each of the three stores, although each store had two changes it could not
    // save.
    EXPECT_EQ(kept(), before + 3) << test::logText().toStdString();
}

TEST_F(SettingsTest, ASettingsFileBehindALinkIsWrittenWhereItIs)
{
    ASSERT_TRUE(Files::makeFolder(dir.file("dotfiles"), 0700));
    dir.write("dotfiles/tolva.json", R"({"penWidthIndex": 2})");
    ASSERT_TRUE(QFile::link(dir.file("dotfiles/tolva.json"), dir.file("settings.json")));
    use();
    EXPECT_EQ(Settings::penWidthIndex(), 2);
    // The write must land in the link's target. Renaming a new file over settings.json would
    // replace the link and leave dotfiles/tolva.json stale.
    Settings::setShapeConcise(true);
    EXPECT_TRUE(QFileInfo(dir.file("settings.json")).isSymLink());
    EXPECT_TRUE(Json::parseObject(dir.read("dotfiles/tolva.json"))->value("shapeConcise").toBool());
}

TEST_F(SettingsTest, HugeAndMistypedNumbersNeverCrash)
{
    // Converting a double that is out of range to an integer is undefined in C++, so such values
    // must be limited first: 1e300 ends at the highest width index, 2, and -1e300 stays negative.
    // Text gives its leading digits, "12x" being 12, and "abc" gives 0.
    use({{"penWidthIndex", 1e300}, {"fadeHold", "abc"}, {"recordingsTotal", -1e300}, {"heldAloneHintsShown", "12x"}});
    EXPECT_EQ(Settings::penWidthIndex(), 2);
    EXPECT_EQ(Settings::fadeHold(), 0.0);
    EXPECT_LT(Settings::recordingsTotal(), 0);
    EXPECT_EQ(Settings::heldAloneHintsShown(), 12);
}
