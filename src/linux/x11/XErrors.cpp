#include "linux/x11/XErrors.h"

#include <X11/Xlib.h>

#include <mutex>

namespace tolva::XErrors {
namespace {

int ignore(Display*, XErrorEvent*) { return 0; }

} // namespace

void survive()
{
    static std::once_flag once;
    std::call_once(once, [] { XSetErrorHandler(ignore); });
}

} // namespace tolva::XErrors
