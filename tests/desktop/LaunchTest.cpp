#include "support/DesktopApp.h"

#include <QProcessEnvironment>

#include <csignal>

#include <gtest/gtest.h>

using namespace tolva;

TEST(Launch, StartsHandsASecondLaunchOverAndQuitsOnSignal)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    test::DesktopApp app;
    app.start();
    ASSERT_TRUE(app.waitForLog("app: Tolva ")) << app.log().toStdString();

    EXPECT_EQ(app.runAgain(), 0);
    EXPECT_TRUE(app.waitForLog("app: opened again")) << app.log().toStdString();
    EXPECT_TRUE(app.isRunning());

    EXPECT_EQ(app.stop(SIGTERM), 0);
    EXPECT_TRUE(app.log().contains("app: quitting"));

    // Once it has quit, the next launch is the first again.
    app.start();
    ASSERT_TRUE(app.waitForLog("app: Tolva ", 2));
    EXPECT_EQ(app.stop(SIGINT), 0);
    EXPECT_EQ(app.log().count("app: quitting"), 2);
}

TEST(Launch, SaysPlainlyWhatIsNotSupported)
{
    struct Case {
        const char* variable;
        const char* value;
        const char* says;
    };
    for (const Case& c :
         {Case{"DISPLAY", "", "needs an X11 display"}, Case{"XDG_SESSION_TYPE", "wayland", "Under Wayland"}}) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (*c.value)
            env.insert(c.variable, c.value);
        else
            env.remove(c.variable);
        process.setProcessEnvironment(env);
        process.start(test::DesktopApp::program(), {});
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 2) << c.variable;
        EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError()).contains(c.says)) << c.variable;
    }
}
