/*
 * Replaces the area of a window that takes pointer input with a list of rectangles, over one
 * display connection kept for the object's lifetime.
 */
#include "linux/compositor/X11InputShape.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <vector>

namespace tolva {

struct X11InputShape::Connection {
    // Null when the display cannot be opened; set() then does nothing.
    Display* display = XOpenDisplay(nullptr);
    ~Connection()
    {
        if (display)
            XCloseDisplay(display);
    }
};

X11InputShape::X11InputShape() : m_connection(std::make_unique<Connection>()) {}

X11InputShape::~X11InputShape() = default;

void X11InputShape::set(quintptr window, const QVector<QRect>& rects)
{
    Display* display = m_connection->display;
    if (!display || window == 0)
        return;
    int event = 0, error = 0;
    if (!XShapeQueryExtension(display, &event, &error))
        return;
    std::vector<XRectangle> shape;
    shape.reserve(static_cast<size_t>(rects.size()));
    for (const QRect& r : rects)
        shape.push_back({static_cast<short>(r.x()), static_cast<short>(r.y()), static_cast<unsigned short>(r.width()),
                         static_cast<unsigned short>(r.height())});
    // ShapeSet discards the former region, so an empty list leaves no input area and clicks pass
    // through the window. Unsorted allows rectangles in any order.
    XShapeCombineRectangles(display, static_cast<Window>(window), ShapeInput, 0, 0, shape.data(),
                            static_cast<int>(shape.size()), ShapeSet, Unsorted);
    // No reply is awaited here, so the request could otherwise linger in Xlib's buffer.
    XFlush(display);
}

} // namespace tolva
