#pragma once

#include <QString>

namespace tolva::AppInfo {

/// The application id, which also prefixes the names of our queues and notifications.
inline constexpr const char* bundleId = "app.tolva.Tolva";

/// "0.1.0": the short version, shown as "Tolva 0.1.0".
[[nodiscard]] QString version();
/// The build number that every build sets (see cmake/BuildNumber.cmake); "?" only in a build made without it.
[[nodiscard]] QString build();
/// Whether this is a release build (the TOLVA_RELEASE build option). Diagnostics meant for test builds read it
/// for their defaults.
[[nodiscard]] bool isRelease();
/// The folder that holds tolva-app and its helpers.
[[nodiscard]] QString binDir();
/// The full path of a helper executable beside the app ("tolva", "tolva-shape").
[[nodiscard]] QString helperPath(const QString& name);
/// "Tolva 0.1.0", the program and version recorded into every capture.
[[nodiscard]] QString appAndVersion();

} // namespace tolva::AppInfo
