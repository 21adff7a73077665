#pragma once

namespace tolva {

/// Whether the desktop composites windows. Without a compositing manager a translucent window shows black, so
/// floating panels are cut to their shape instead.
class Compositing {
public:
    virtual ~Compositing() = default;
    [[nodiscard]] virtual bool isActive() const = 0;
};

} // namespace tolva
