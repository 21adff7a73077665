#pragma once

#include "platform/Opener.h"

namespace tolva {

/// Opens files and addresses with xdg-open, which asks the desktop for the person's chosen program.
class XdgOpener final : public Opener {
public:
    [[nodiscard]] Result<void> open(const QUrl& url) override;
};

} // namespace tolva
