#pragma once

#include "base/Paths.h"

#include <QColor>
#include <QRect>

namespace tolva::test {

/// Writes the screen video another recorder would leave: `size` frames of a white screen with a red box at `box`,
/// ten a second, and the 16-bit mono WAV `narration` as its AAC sound track, in an MP4 file at `video`.
/// False when it could not be written.
[[nodiscard]] bool writeRecorderVideo(const Path& video, const Path& narration, QSize size, QRect box);

} // namespace tolva::test
