#pragma once

#include "platform/InputShape.h"

#include <memory>

namespace tolva {

/// Sets a window's input region with the X Shape extension, on a connection of its own.
class X11InputShape final : public InputShape {
public:
    X11InputShape();
    ~X11InputShape() override;
    void set(quintptr window, const QVector<QRect>& rects) override;

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
};

} // namespace tolva
