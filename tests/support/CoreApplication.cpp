/*
 * Makes an application object without a graphical interface; argc and argv must outlive it.
 */
#include "support/TestApplication.h"

namespace tolva::test {

std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv)
{
    return std::make_unique<QCoreApplication>(argc, argv);
}

} // namespace tolva::test
