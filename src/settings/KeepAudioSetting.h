#pragma once

#include <QString>

#include <array>
#include <optional>

namespace tolva::KeepAudio {

/// How long a capture keeps its audio: forever, 30 days, or only until its words are transcribed.
enum class Setting { forever, days30, never };
inline constexpr std::array<Setting, 3> allSettings{Setting::forever, Setting::days30, Setting::never};

[[nodiscard]] QString rawValue(Setting setting);
[[nodiscard]] std::optional<Setting> settingFromRawValue(QStringView raw);
/// "Forever", "30 days", "Never".
[[nodiscard]] QString title(Setting setting);

} // namespace tolva::KeepAudio
