/*
 * Finds out whether the microphone, input and screen abilities work by trying them, since each
 * answer comes from a fresh connection to the sound or X server. Nothing is kept between calls, so
 * a later call sees a changed desktop. A server that cannot be reached counts as not granted.
 */
#include "linux/permissions/LinuxPermissions.h"

#include "base/Clock.h"
#include "linux/x11/XErrors.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xcomposite.h>
#include <pulse/pulseaudio.h>

#include <memory>

namespace tolva {
namespace {

struct DisplayCloser {
    void operator()(Display* display) const
    {
        if (display) {
            // Must come before the close, while the pointer still names a live display.
            XErrors::forget(display);
            XCloseDisplay(display);
        }
    }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

DisplayHandle openDisplay() { return DisplayHandle(XErrors::survive(XOpenDisplay(nullptr))); }

/// Asks the sound server for its sources, within a second.
struct SourceCount {
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = nullptr;
    int inputs = 0;
    bool done = false;

    // The context works through the loop's API, so it is let go before the loop is freed.
    // Disconnecting may call the state callback once more, which is fine while this object still
    // exists.
    ~SourceCount()
    {
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        pa_mainloop_free(loop);
    }

    // Runs the loop on the calling thread until the list has ended, the connection has failed or a
    // second has passed. Meant for one call per object, as `context` is set here and released in
    // the destructor.
    bool any()
    {
        context = pa_context_new(pa_mainloop_get_api(loop), "Tolva");
        if (!context || pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        pa_context_set_state_callback(
            context,
            [](pa_context* c, void* self) {
                auto* count = static_cast<SourceCount*>(self);
                const pa_context_state_t state = pa_context_get_state(c);
                if (state == PA_CONTEXT_READY) {
                    pa_operation* op = pa_context_get_source_info_list(
                        c,
                        [](pa_context*, const pa_source_info* info, int eol, void* self) {
                            auto* count = static_cast<SourceCount*>(self);
                            // A non-zero `eol` marks the end of the list or an error; either way
                            // no more entries follow.
                            if (eol != 0) {
                                count->done = true;
                                return;
                            }
                            // A monitor source belongs to a sink and carries its output, so it is
                            // not counted as an input.
                            if (info && info->monitor_of_sink == PA_INVALID_INDEX)
                                ++count->inputs;
                        },
                        count);
                    if (op)
                        pa_operation_unref(op);
                } else if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
                    count->done = true;
                }
            },
            this);
        const double deadline = monotonicSeconds() + 1.0;
        while (!done && monotonicSeconds() < deadline) {
            // Sleeps at most 20000 microseconds (20 ms) a round, so the deadline is checked again
            // even when the server stays silent.
            if (pa_mainloop_prepare(loop, 20000) < 0 || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
                break;
        }
        return inputs > 0;
    }
};

} // namespace

bool LinuxPermissions::micGranted() { return SourceCount().any(); }

bool LinuxPermissions::axGranted()
{
    const DisplayHandle display = openDisplay();
    int event = 0, error = 0, major = 0, minor = 0;
    return display && XTestQueryExtension(display.get(), &event, &error, &major, &minor);
}

bool LinuxPermissions::screenGranted()
{
    const DisplayHandle display = openDisplay();
    if (!display)
        return false;
    int event = 0, error = 0;
    if (!XCompositeQueryExtension(display.get(), &event, &error))
        return false;
    // Reads a single pixel of the root window: enough to show that capture works, at little cost.
    XImage* image = XGetImage(display.get(), DefaultRootWindow(display.get()), 0, 0, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return false;
    XDestroyImage(image);
    return true;
}

} // namespace tolva
