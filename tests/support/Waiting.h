#pragma once

#include <chrono>
#include <functional>

namespace tolva::test {

/// How many times slower than the ordinary build this one runs: several under a sanitizer.
inline constexpr int slowness = TOLVA_SLOWNESS;
/// A time-out that bounds a failure, stretched to this build's pace.
[[nodiscard]] constexpr std::chrono::milliseconds scaled(std::chrono::milliseconds timeout)
{
    return timeout * slowness;
}

/// Waits for `condition` while the event loop runs, up to `timeout` (scaled); true when it came true.
/// Tests wait for what they expect to happen, never for a fixed time; the time-out only bounds a failure, so it
/// leaves a loaded machine room.
[[nodiscard]] bool waitUntil(const std::function<bool()>& condition,
                             std::chrono::milliseconds timeout = std::chrono::seconds(30));

} // namespace tolva::test
