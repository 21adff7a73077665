#include "base/Files.h"
#include "base/Paths.h"
#include "shaping/ShapeKey.h"
#include "support/DesktopApp.h"

#include "InstalledModel.h"

#include <QFile>

#include <csignal>

#include <gtest/gtest.h>

using namespace tolva;

TEST(ShapingLaunch, StartsTheChosenLocalModelAndStopsItAtQuit)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    // An installed model, as a finished download leaves it, and the staging folder of one cut short by a quit.
    const auto installed = test::installTestModel(QStringLiteral("lumo-1-mini-test"));
    ASSERT_TRUE(installed) << "run scripts/install-deps to prepare the test model";
    const Path folder = *installed;
    const Path models = Paths::parent(folder);
    const Path leftover = Paths::join(models, QStringLiteral(".download-0A1B"));
    ASSERT_TRUE(Files::makeFolder(leftover));
    ASSERT_TRUE(Files::makeFolder(Paths::parent(Paths::settingsFile())));
    ASSERT_TRUE(Files::writeAtomically(Paths::settingsFile(),
                                       R"({"shapeModel":"local","shapeLocalModel":"lumo-1-mini-test"})"));

    test::DesktopApp app;
    app.start();
    // Loading and warming the model is slow on a loaded machine.
    ASSERT_TRUE(
        app.waitForLog(QStringLiteral("shape: lumo-1-mini ready, lumo-1-mini-test"), 1, std::chrono::seconds(120)))
        << app.log().toStdString();
    EXPECT_TRUE(app.log().contains(QStringLiteral("shape: removed the unfinished download .download-0A1B")));
    EXPECT_FALSE(Files::exists(leftover));
    EXPECT_TRUE(test::helperRunsFrom(folder));

    // A loaded machine may take a while to quit; the helper's stop is what counts here.
    EXPECT_EQ(app.stop(SIGTERM, std::chrono::seconds(40)), 0) << app.log().toStdString();
    EXPECT_TRUE(app.log().contains(QStringLiteral("shape: lumo-1-mini stopped (quit)")));
    EXPECT_FALSE(test::helperRunsFrom(folder));
}

TEST(ShapingKey, KeepsTheKeyOutOfTheSettingsAndReadableByTheUserAlone)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    ASSERT_TRUE(ShapeKey::write(QStringLiteral("sk-test-123")));
    EXPECT_EQ(ShapeKey::read(), QStringLiteral("sk-test-123"));
    // The desktop has a Secret Service, as a person's session does: the key is kept there, never in a file.
    EXPECT_FALSE(QFile::exists(ShapeKey::fallbackFile()));
    EXPECT_FALSE(Files::read(Paths::settingsFile()).value_or(QByteArray()).contains("sk-test-123"));
}
