#pragma once

#include <atomic>
#include <memory>

namespace tolva {

/// Asks work to stop. Work looks at it between steps; nothing is interrupted by force.
///
/// One copyable value serves both sides: the caller keeps a copy to cancel with and hands another to the work,
/// through the queues, tasks and callbacks that carry values. Copies share one flag. Every piece of Tolva that
/// can be stopped midway (transcription, the model's preparation, the shaping) takes this one type.
class CancelToken {
public:
    CancelToken() : m_flag(std::make_shared<std::atomic<bool>>(false)) {}
    void cancel() const { m_flag->store(true); }
    [[nodiscard]] bool isCancelled() const { return m_flag->load(); }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};

} // namespace tolva
