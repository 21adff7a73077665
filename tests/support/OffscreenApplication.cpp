#include "support/TestApplication.h"

#include <QApplication>

namespace tolva::test {

// Widgets that are looked at only by the test itself need no screen.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
}

} // namespace tolva::test
