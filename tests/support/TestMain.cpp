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
    // What the tests and the programs they start put in the temporary folder (spoken clips, pictures read back,
    // a browser's sockets, the folders of tests that died) goes into one folder of this run, removed at its end.
    // Pictures for a person to look at after the run stay in the temporary folder itself.
    const QString temp = QDir::tempPath();
    QTemporaryDir scratch(temp + QStringLiteral("/tolva-test-run-XXXXXX"));
    if (scratch.isValid()) {
        if (qEnvironmentVariableIsEmpty("TOLVA_TEST_SHOTS"))
            qputenv("TOLVA_TEST_SHOTS", temp.toUtf8());
        qputenv("TMPDIR", scratch.path().toUtf8());
    }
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
        // then without waiting for it (see the app's main); so does the test, once its files are gone.
        home.remove();
        scratch.remove();
        std::_Exit(status);
    }
    return status;
}
