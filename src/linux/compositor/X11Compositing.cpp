#include "linux/compositor/X11Compositing.h"

#include <X11/Xlib.h>

#include <memory>
#include <string>

namespace tolva {

bool X11Compositing::isActive() const
{
    // A connection of its own, so that nothing here depends on the toolkit's; closed on every path.
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return false;
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display.get()));
    const Atom selection = XInternAtom(display.get(), name.c_str(), False);
    return selection != None && XGetSelectionOwner(display.get(), selection) != None;
}

} // namespace tolva
