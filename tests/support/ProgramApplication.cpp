#include "support/TestApplication.h"

#include <QApplication>

namespace tolva::test {

// The whole program built inside the test, on the test desktop: the application as the program's own main makes
// it, which keeps running when its last window closes.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    auto app = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolva"));
    QApplication::setQuitOnLastWindowClosed(false);
    return app;
}

} // namespace tolva::test
