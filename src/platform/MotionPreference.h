#pragma once

namespace tolva {

/// Whether the person asked the desktop for less motion; animations then ease instead of springing.
class MotionPreference {
public:
    virtual ~MotionPreference() = default;
    [[nodiscard]] virtual bool reduced() const = 0;
};

} // namespace tolva
