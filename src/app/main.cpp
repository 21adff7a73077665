#include "app/AppDelegate.h"
#include "app/QuitSignals.h"
#include "app/SingleInstance.h"
#include "base/Log.h"
#include "base/SerialQueue.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include <cstdio>

namespace {

/// Tolva needs an X11 session: it listens to keys held in other programs and pastes into them.
bool displaySupported()
{
    const QString session = qEnvironmentVariable("XDG_SESSION_TYPE");
    if (session == u"wayland" || (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && session != u"x11")) {
        std::fputs("Tolva needs an X11 session. Under Wayland, keys held in other programs, pastes into them and "
                   "drawing on the screen are not supported; log in to an X11 session to use Tolva.\n",
                   stderr);
        return false;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("Tolva needs an X11 display, and DISPLAY is not set.\n", stderr);
        return false;
    }
    return true;
}

/// The folders and files named on the command line, resolved where this launch was started: a later launch hands
/// them to the running instance, whose working folder may be another.
QStringList pathArguments(int argc, char** argv)
{
    QStringList paths;
    for (int i = 1; i < argc; ++i)
        paths << QDir::cleanPath(QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath());
    return paths;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace tolva;
    if (!displaySupported())
        return 2;

    auto instance = SingleInstance::acquire();
    if (!instance) {
        std::fprintf(stderr, "Tolva could not start: %s\n", qPrintable(instance.error().message));
        return 1;
    }
    if ((*instance)->role() == SingleInstance::Role::secondary) {
        auto handed = (*instance)->handOver(pathArguments(argc, argv));
        if (!handed) {
            std::fprintf(stderr, "%s\n", qPrintable(handed.error().message));
            return 1;
        }
        if (*handed == SingleInstance::Role::secondary)
            return 0;
        // The running instance was quitting and has ended: this launch is the first now.
    }

    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolva"));
    QApplication::setDesktopFileName(QStringLiteral("app.tolva.Tolva"));
    QApplication::setQuitOnLastWindowClosed(false);

    AppDelegate delegate;
    QuitSignals quitSignals;
    // A signal that comes while the launch still asks a question (whose own loop takes it) closes the question,
    // as not answered, and is kept for when the launch is done: before the main loop runs, quitting it does
    // nothing.
    bool quitAsked = false;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &app, [&quitAsked](int) {
        quitAsked = true;
        if (QWidget* question = QApplication::activeModalWidget())
            question->close();
        QCoreApplication::quit();
    });
    QObject::connect(instance->get(), &SingleInstance::openedAgain, &delegate,
                     [&delegate] { delegate.applicationShouldHandleReopen(); });
    QObject::connect(instance->get(), &SingleInstance::openPaths, &delegate, &AppDelegate::openPaths);
    if (auto listening = (*instance)->listen(); !listening)
        Log::write(QStringLiteral("app: ") + listening.error().message);

    delegate.applicationDidFinishLaunching();
    const QStringList paths = pathArguments(argc, argv);
    if (!paths.isEmpty())
        delegate.openPaths(paths);

    const int status = quitAsked ? 0 : app.exec();
    // A launch from here on must not be handed to an instance that is going; it starts afresh once this one has
    // let go of the lock, which guards the library until the end.
    (*instance)->stopListening();
    delegate.applicationWillTerminate();
    if (!SerialQueue::stopAll()) {
        // The model's load or a take's transcription still runs; it saves nothing, and the next launch picks up
        // the take. Everything that writes has finished and the log is flushed: the process ends without
        // waiting for the recogniser, as after a kill.
        std::_Exit(status);
    }
    return status;
}
