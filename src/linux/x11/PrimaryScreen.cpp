#include "linux/x11/PrimaryScreen.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace tolva {

ScreenSpace primaryScreen(Display* display)
{
    ScreenSpace space;
    if (!display)
        return space;
    const Window root = DefaultRootWindow(display);
    int event = 0, error = 0, count = 0;
    if (XRRQueryExtension(display, &event, &error)) {
        if (XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count)) {
            for (int i = 0; i < count; ++i) {
                if (monitors[i].primary || i == 0)
                    space.primary = {double(monitors[i].x), double(monitors[i].y), double(monitors[i].width),
                                     double(monitors[i].height)};
                if (monitors[i].primary)
                    break;
            }
            XRRFreeMonitors(monitors);
        }
    }
    if (count == 0) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, root, &attributes))
            space.primary = {0, 0, double(attributes.width), double(attributes.height)};
    }
    return space;
}

} // namespace tolva
