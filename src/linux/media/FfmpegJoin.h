#pragma once

#include "base/Paths.h"
#include "base/Result.h"

#include <vector>

namespace tolva::media {

/// Joins parts of one AAC format by copying their packets, with no new encoding. Each later part's lead-in
/// packet is left out, so its sound follows the part before without the encoder's delay between them; a part
/// ends after its last whole packet. Returns each part's duration as it stands in the joined file. Parts of
/// differing formats are refused, and `output` is then removed.
[[nodiscard]] Result<std::vector<double>> copyParts(const std::vector<Path>& parts, const Path& output);

} // namespace tolva::media
