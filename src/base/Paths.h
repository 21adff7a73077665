#pragma once

#include <QString>

namespace tolva {

/// A file-system path. Paths are plain text; the helpers here keep their joining and checks in one place.
using Path = QString;

/// Where Tolva keeps its files, after the XDG base directories (each falls back to its usual folder in $HOME).
namespace Paths {

[[nodiscard]] Path home();
[[nodiscard]] Path configHome(); // $XDG_CONFIG_HOME or ~/.config
[[nodiscard]] Path stateHome();  // $XDG_STATE_HOME or ~/.local/state
[[nodiscard]] Path dataHome();   // $XDG_DATA_HOME or ~/.local/share
[[nodiscard]] Path cacheHome();  // $XDG_CACHE_HOME or ~/.cache
/// $XDG_RUNTIME_DIR, else a folder of our own in the temporary folder, else (when that one is not the person's
/// alone) one in the cache folder.
[[nodiscard]] Path runtimeDir();
[[nodiscard]] Path tempDir(); // $TMPDIR or /tmp

/// $XDG_CONFIG_HOME/Tolva/settings.json
[[nodiscard]] Path settingsFile();
/// The settings of the sibling app, read once at the first launch.
[[nodiscard]] Path siblingSettingsFile();
/// $XDG_STATE_HOME/Tolva/Tolva.log
[[nodiscard]] Path logFile();
/// $XDG_DATA_HOME/Tolva: the dictionary files, Models/ and Speech/.
[[nodiscard]] Path dataFolder();
/// $XDG_CACHE_HOME/app.tolva.Tolva
[[nodiscard]] Path cacheFolder();

/// `folder` joined with a relative `name`.
[[nodiscard]] Path join(const Path& folder, const QString& name);
/// The last component of a path ("2025-03-07_091502.tolva").
[[nodiscard]] QString lastComponent(const Path& path);
/// The path without its last component.
[[nodiscard]] Path parent(const Path& path);

} // namespace Paths
} // namespace tolva
