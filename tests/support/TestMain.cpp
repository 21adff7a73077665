#include "base/Log.h"
#include "base/Paths.h"
#include "base/SerialQueue.h"
#include "support/TestApplication.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

#include <gtest/gtest.h>

// Every test binary runs with a Qt event loop and its own home, so that nothing touches a real person's files.
int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tolva-test-home-XXXXXX"));
    if (qEnvironmentVariableIsEmpty("TOLVA_KEEP_HOME")) {
        qputenv("HOME", home.path().toUtf8());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            qunsetenv(name);
    }
    const auto app = tolva::test::makeApplication(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    tolva::Log::flush();
    if (!tolva::SerialQueue::stopAll()) {
        // A program test can end while the speech model's launch reading still runs. The program itself ends
        // then without waiting for it (see the app's main); so does the test, once its home is gone.
        home.remove();
        std::_Exit(status);
    }
    return status;
}
