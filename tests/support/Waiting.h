#pragma once

#include <chrono>
#include <functional>

namespace tolva::test {

/// Waits for `condition` while the event loop runs, up to `timeout`; true when it came true.
/// Tests wait for what they expect to happen, never for a fixed time.
[[nodiscard]] bool waitUntil(const std::function<bool()>& condition,
                             std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace tolva::test
