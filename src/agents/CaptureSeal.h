#pragma once

#include "base/Paths.h"
#include "base/Result.h"

#include <QString>

namespace tolva::CaptureSeal {

/// The mark the app leaves in a capture folder when it hands the capture to an agent: which agent, and a keyed
/// digest of the folder's name, that agent and the words handed over. Others can write into the library, so the
/// helper hands an agent only what carries this mark under this installation's key.
inline constexpr const char* filename = "sent.json";

/// This installation's key: "agent-key" beside the settings, readable by the person alone.
[[nodiscard]] Path keyFile();

/// Marks `folder` as handed to `target` with `text`, making the key first when there is none.
[[nodiscard]] Result<void> write(const Path& folder, const QString& target, const QString& text);

/// Whether `folder` carries this installation's mark for `target` and exactly `text`. Without a key nothing does.
[[nodiscard]] bool holds(const Path& folder, const QString& target, const QString& text);

} // namespace tolva::CaptureSeal
