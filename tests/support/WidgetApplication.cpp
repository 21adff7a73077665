#include "support/TestApplication.h"

#include <QApplication>

namespace tolva::test {

// Widgets shown on the test desktop, among other programs' windows.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv)
{
    return std::make_unique<QApplication>(argc, argv);
}

} // namespace tolva::test
