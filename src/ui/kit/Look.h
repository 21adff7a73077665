#pragma once

#include "ui/kit/AppFont.h"

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>

namespace tolva {

/// The metrics and surface colours shared by the main window, its pages and the welcome window.
namespace Look {
inline constexpr QSize size{780, 540};
inline constexpr int sidebarWidth = 168;
inline constexpr int readingWidth = 680;
inline constexpr int paneInset = 20;
inline constexpr int rowHeight = 44;
inline constexpr int pillHeight = 28;

[[nodiscard]] QColor well();
[[nodiscard]] QColor sidebar();
[[nodiscard]] QColor navSelected();
[[nodiscard]] QColor groupFill();
[[nodiscard]] QColor wellSoft();
[[nodiscard]] QColor focusRing();
} // namespace Look

/// The five text styles of the interface, each with a size, a fixed line height and a weight.
enum class TextStyle { display, reading, heading, body, caption };

[[nodiscard]] double size(TextStyle style);
[[nodiscard]] double lineHeight(TextStyle style);
/// The style's own font.
[[nodiscard]] QFont font(TextStyle style);
/// The style's size in the medium weight, for emphasis and key caps.
[[nodiscard]] QFont medium(TextStyle style);

} // namespace tolva
