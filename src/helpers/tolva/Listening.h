#pragma once

#include "helpers/tolva/AgentIdentity.h"

namespace tolva::helper {

/// Exit statuses of the helper.
enum ExitStatus : int {
    exitDone = 0,
    exitFailed = 1,
    exitUsage = 2,
    /// `next` found nothing waiting.
    exitNothingWaiting = 3,
    /// `next` was refused: Tolva disconnected this agent.
    exitDisconnected = 4,
};

/// Writes to a closed terminal then fail instead of ending the helper, so that a capture is claimed only once
/// its report reached the agent. Called once, first thing.
void ignoreBrokenPipes();

/// Registers the agent as listening, keeps the registration fresh, and prints each capture sent to it until
/// Tolva disconnects it or the process is interrupted. Gives the exit status.
[[nodiscard]] int listen(const AgentIdentity& agent);

/// Checks in as an agent that looks from time to time, prints the oldest capture waiting for it, and ends.
[[nodiscard]] int next(const AgentIdentity& agent);

} // namespace tolva::helper
