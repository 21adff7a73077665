#pragma once

#include <chrono>
#include <functional>

namespace tolva::test {

/// Waits for `condition` while the event loop runs, up to `timeout`; true when it came true.
/// Tests wait for what they expect to happen, never for a fixed time; the time-out only bounds a failure, so it
/// leaves a loaded machine room.
[[nodiscard]] bool waitUntil(const std::function<bool()>& condition,
                             std::chrono::milliseconds timeout = std::chrono::seconds(30));

} // namespace tolva::test
