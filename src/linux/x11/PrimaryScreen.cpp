/*
 * Asks the X server for the monitors on each call and builds from them, primary first, the space
 * that converts between desktop and window coordinates.
 */
#include "linux/x11/PrimaryScreen.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace tolva {

// A null display gives a default ScreenSpace.
ScreenSpace primaryScreen(Display* display)
{
    std::vector<Rect> screens;
    if (!display)
        return {};
    const Window root = DefaultRootWindow(display);
    int event = 0, error = 0, count = 0;
    if (XRRQueryExtension(display, &event, &error)) {
        // True leaves out inactive monitors. With A, B, C reported and B primary, the list becomes
        // B, A, C.
        if (XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count)) {
            for (int i = 0; i < count; ++i) {
                const Rect frame{double(monitors[i].x), double(monitors[i].y), double(monitors[i].width),
                                 double(monitors[i].height)};
                // The primary monitor first; without one, the first.
                if (monitors[i].primary)
                    screens.insert(screens.begin(), frame);
                else
                    screens.push_back(frame);
            }
            XRRFreeMonitors(monitors);
        }
    }
    // Without RandR or any monitor, the whole root window counts as one screen.
    if (screens.empty()) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, root, &attributes))
            screens.push_back({0, 0, double(attributes.width), double(attributes.height)});
    }
    return {std::move(screens), ScreenSpace::desktopRatio()};
}

} // namespace tolva
