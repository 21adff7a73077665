#include "linux/x11/X11WindowPixels.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace tolva {
namespace {

/// Whether the server keeps pixels of `depth` as 32-bit words in this machine's byte order: then a premultiplied
/// ARGB32 image is already in the layout it wants (the red, green and blue masks of the usual true-colour
/// visuals), as the toolkit's own drawing assumes.
bool takesImagesAsTheyAre(xcb_connection_t* connection, uint8_t depth)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0; xcb_format_next(&formats))
        if (formats.data->depth == depth)
            return formats.data->bits_per_pixel == 32 && formats.data->scanline_pad == 32;
    return false;
}

} // namespace

X11WindowPixels::X11WindowPixels()
{
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        m_connection = x11->connection();
}

X11WindowPixels::~X11WindowPixels()
{
    if (m_gc != 0 && m_connection)
        xcb_free_gc(m_connection, m_gc);
}

bool X11WindowPixels::target(quintptr window)
{
    if (window == m_window)
        return m_gc != 0;
    if (m_gc != 0)
        xcb_free_gc(m_connection, m_gc);
    m_gc = 0;
    m_window = window;
    // Asked once per window: its depth decides how its pixels are laid out.
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(
        m_connection, xcb_get_geometry(m_connection, static_cast<xcb_window_t>(window)), nullptr);
    if (!geometry)
        return false;
    m_depth = geometry->depth;
    std::free(geometry);
    if ((m_depth != 24 && m_depth != 32) || !takesImagesAsTheyAre(m_connection, m_depth))
        return false;
    m_gc = xcb_generate_id(m_connection);
    xcb_create_gc(m_connection, m_gc, static_cast<xcb_window_t>(window), 0, nullptr);
    return true;
}

bool X11WindowPixels::put(quintptr window, QPoint at, const QImage& image)
{
    if (!m_connection || window == 0 || image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const auto bytes = static_cast<uint32_t>(image.sizeInBytes());
    // The request's header is six words; larger images would need the big-requests extension.
    if (image.bytesPerLine() != image.width() * 4 ||
        bytes + 24 > static_cast<uint64_t>(xcb_get_maximum_request_length(m_connection)) * 4)
        return false;
    if (!target(window))
        return false;
    xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_window_t>(window), m_gc,
                  static_cast<uint16_t>(image.width()), static_cast<uint16_t>(image.height()),
                  static_cast<int16_t>(at.x()), static_cast<int16_t>(at.y()), 0, m_depth, bytes, image.constBits());
    xcb_flush(m_connection);
    return true;
}

} // namespace tolva
