#pragma once

class QWidget;

namespace tolva {

class Permissions;

/// The permissions Tolva needs, each with its state and, when missing, what to do about it. The settings and
/// the welcome show the same rows.
[[nodiscard]] QWidget* permissionRows(Permissions& permissions);
/// Whether the microphone and the paste keys, which every capture needs, are there.
[[nodiscard]] bool essentialsGranted(Permissions& permissions);

} // namespace tolva
