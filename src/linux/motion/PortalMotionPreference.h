#pragma once

#include "platform/MotionPreference.h"

#include <memory>

namespace tolva {

/// The desktop's animation setting, read through the desktop portal's settings (the GNOME interface's
/// "enable-animations") and followed as it changes. Without a portal, motion is not reduced.
class PortalMotionPreference final : public MotionPreference {
public:
    PortalMotionPreference();
    ~PortalMotionPreference() override;
    [[nodiscard]] bool reduced() const override;

private:
    class Watch;
    std::unique_ptr<Watch> m_watch;
};

} // namespace tolva
