#pragma once

#include "platform/WindowPixels.h"

#include <cstdint>

struct xcb_connection_t;

namespace tolva {

/// Window pixels sent with the core protocol's image request on the toolkit's own display connection, so that
/// they stay in order with its drawing and its windows' creation. Nothing waits for an answer: a frame costs
/// one write to the display server.
class X11WindowPixels final : public WindowPixels {
public:
    X11WindowPixels();
    ~X11WindowPixels() override;

    [[nodiscard]] bool put(quintptr window, QPoint at, const QImage& image) override;

private:
    [[nodiscard]] bool target(quintptr window);

    xcb_connection_t* m_connection = nullptr;
    quintptr m_window = 0;
    uint32_t m_gc = 0;
    uint8_t m_depth = 0;
};

} // namespace tolva
