#pragma once

#include <functional>

namespace tolva::ShapeWorkers {

// The shaping stage's own workers. Its work waits on its own requests inside them, and the budget must hold
// however busy the program's shared workers are (the finalizing of a take waits on one of those for the stage's
// outcome, and a small machine has only a couple), so the stage never borrows them.

/// Runs `task` on a worker of the stage.
void run(std::function<void()> task);
/// Waits up to `milliseconds` for the work under way to end: at quit, before the statics go.
void stop(int milliseconds);

} // namespace tolva::ShapeWorkers
