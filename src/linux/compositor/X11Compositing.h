#pragma once

#include "platform/Compositing.h"

namespace tolva {

/// Asks the X server whether a compositing manager owns the screen's compositing selection.
class X11Compositing final : public Compositing {
public:
    [[nodiscard]] bool isActive() const override;
};

} // namespace tolva
