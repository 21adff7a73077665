#pragma once

#include "base/Paths.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tolva {

/// index.html of a capture folder: a self-contained page that shows the capture to a person in any browser.
namespace RecordingPage {

inline constexpr const char* filename = "index.html";

/// Renders the page and replaces index.html atomically; false when nothing was rendered or the write failed.
bool write(const Path& dir);
[[nodiscard]] std::optional<QString> render(const Path& dir);
/// "m:ss"
[[nodiscard]] QString clock(double seconds);
[[nodiscard]] QString esc(const QString& text);
[[nodiscard]] QString formatDate(const QString& iso);
[[nodiscard]] std::optional<int64_t> seconds(double value);

} // namespace RecordingPage
} // namespace tolva
