#pragma once

#include "base/Geometry.h"

#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

namespace tolva {

/// Where the main window opens: the frame it had when last moved or resized, while that frame still shows on a
/// screen, else its first size in the middle of the primary screen's free area.
namespace WindowFrame {

/// The stored form of a frame (y up from the primary screen's bottom left) and back.
[[nodiscard]] Rect toStored(const QRect& frame, const QRect& primary);
[[nodiscard]] QRect fromStored(const Rect& stored, const QRect& primary);

/// The saved frame when a good part of its top strip, where the window is dragged, lies on one of `available`
/// (the screens' free areas, the primary first); otherwise `size` centred on the primary free area. Nothing when
/// there is no screen.
[[nodiscard]] std::optional<QRect> placed(const std::optional<Rect>& saved, const std::vector<QRect>& available,
                                          const QRect& primary, QSize size);

} // namespace WindowFrame

} // namespace tolva
