/*
 * Keeps a table of connections whose errors are noted instead of ending the process, and installs
 * one process-wide error handler that looks up each failing connection there.
 */
#include "linux/x11/XErrors.h"

#include <X11/Xlib.h>

#include <map>
#include <mutex>
#include <utility>

namespace tolva::XErrors {
namespace {

std::mutex mutex;
/// The connections that survive their errors, each with its first error not yet taken.
std::map<Display*, int> survivors;
XErrorHandler previous = nullptr;
bool installed = false;

int handle(Display* display, XErrorEvent* error)
{
    XErrorHandler chained = nullptr;
    {
        std::lock_guard lock(mutex);
        if (auto found = survivors.find(display); found != survivors.end()) {
            if (found->second == Success)
                found->second = error->error_code;
            return 0;
        }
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
    survivors[display] = Success;
    if (!installed) {
        installed = true;
        // Xlib's default handler, which exits, is never chained to.
        const XErrorHandler current = XSetErrorHandler(nullptr);
        // Setting null put Xlib's default handler in place, and this call returns it, so equal
        // pointers mean that no other handler had been set before.
        const XErrorHandler standard = XSetErrorHandler(handle);
        previous = current == standard ? nullptr : current;
    }
    return display;
}

int takeError(Display* display)
{
    // The sync comes before the lock: it can run handle() on this thread, which takes the same
    // mutex.
    XSync(display, False);
    std::lock_guard lock(mutex);
    auto found = survivors.find(display);
    if (found == survivors.end())
        return Success;
    return std::exchange(found->second, Success);
}

void forget(Display* display)
{
    std::lock_guard lock(mutex);
    survivors.erase(display);
}

} // namespace tolva::XErrors
