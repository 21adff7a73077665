#pragma once

#include <functional>

class QWidget;

namespace tolva {

class Permissions;

/// What the system grants Tolva now.
struct Grants {
    bool microphone = false;
    bool pasteKeys = false;
    bool windowCapture = false;
    /// The microphone and the paste keys, which every capture needs.
    [[nodiscard]] bool essentials() const { return microphone && pasteKeys; }
};

/// Asks the system on a background thread, since a stalled sound server can take a second to answer, and hands
/// the answer to `done` on the main thread. `permissions` must outlive the check.
void checkPermissions(Permissions& permissions, std::function<void(const Grants&)> done);

/// The permissions Tolva needs, each with its state and, when missing, what to do about it. The settings and
/// the welcome show the same rows. The rows read "Checking…" until the answer is in; the window never waits.
[[nodiscard]] QWidget* permissionRows(Permissions& permissions);

} // namespace tolva
