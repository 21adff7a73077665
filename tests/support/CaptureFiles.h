#pragma once

#include "base/Paths.h"

#include <QStringList>

#include <optional>

namespace tolva::test::CaptureFiles {

/// The newest capture folder of the library at its default place, ~/Documents/Tolva.
[[nodiscard]] std::optional<Path> newest();
/// The dictionary spellings the clean-up applied to a capture, from its delivered.json, as "heard>written".
[[nodiscard]] QStringList dictionaryEdits(const Path& capture);

} // namespace tolva::test::CaptureFiles
