#include "linux/x11/XErrors.h"

#include <X11/Xlib.h>

#include <mutex>
#include <set>

namespace tolva::XErrors {
namespace {

std::mutex mutex;
std::set<Display*> survivors;
XErrorHandler previous = nullptr;
bool installed = false;

int handle(Display* display, XErrorEvent* error)
{
    XErrorHandler chained = nullptr;
    {
        std::lock_guard lock(mutex);
        if (survivors.count(display))
            return 0;
        chained = previous;
    }
    return chained ? chained(display, error) : 0;
}

} // namespace

Display* survive(Display* display)
{
    if (!display)
        return display;
    std::lock_guard lock(mutex);
    survivors.insert(display);
    if (!installed) {
        installed = true;
        // Xlib's default handler, which exits, is never chained to.
        const XErrorHandler current = XSetErrorHandler(nullptr);
        const XErrorHandler standard = XSetErrorHandler(handle);
        previous = current == standard ? nullptr : current;
    }
    return display;
}

void forget(Display* display)
{
    std::lock_guard lock(mutex);
    survivors.erase(display);
}

} // namespace tolva::XErrors
