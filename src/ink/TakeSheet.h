#pragma once

#include "base/Paths.h"

#include <QByteArray>

#include <optional>

namespace tolva {

/// One tall dark picture of a take: its words and the crops of its marks in reading order.
namespace TakeSheet {

struct Sheet {
    QByteArray png;
    int width = 0;
    int height = 0;
};

/// Whether a sheet of the folder can be drawn now: its marks are written and their crops exist.
[[nodiscard]] bool ready(const Path& dir);
/// The drawn sheet, or nothing when there is no still to show. Never on the main thread.
[[nodiscard]] std::optional<Sheet> make(const Path& dir);

} // namespace TakeSheet
} // namespace tolva
