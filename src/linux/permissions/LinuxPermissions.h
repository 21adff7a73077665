#pragma once

#include "platform/Permissions.h"

namespace tolva {

/// The capabilities behind the permissions: a PulseAudio source, the XTEST extension, and a window capture that
/// works (Composite present and the root window readable).
class LinuxPermissions final : public Permissions {
public:
    [[nodiscard]] bool micGranted() override;
    [[nodiscard]] bool axGranted() override;
    [[nodiscard]] bool screenGranted() override;
};

} // namespace tolva
