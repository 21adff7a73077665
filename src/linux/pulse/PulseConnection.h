#pragma once

#include "base/Result.h"

#include <pulse/pulseaudio.h>

#include <functional>
#include <memory>

namespace tolva::pulse {

/// Holds a threaded main loop's lock for one scope. Every call into the client library outside the loop's own
/// thread is made under it.
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : m_loop(loop) { pa_threaded_mainloop_lock(m_loop); }
    ~LoopLock() { pa_threaded_mainloop_unlock(m_loop); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};

struct OperationUnref {
    void operator()(pa_operation* op) const { pa_operation_unref(op); }
};
using Operation = std::unique_ptr<pa_operation, OperationUnref>;

struct StreamRelease {
    void operator()(pa_stream* stream) const
    {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
};
using Stream = std::unique_ptr<pa_stream, StreamRelease>;

/// One connection to the sound server: a main loop on a thread of its own and a ready context. Destroying it
/// disconnects and joins the thread; it must not be destroyed on that thread.
class PulseConnection {
public:
    /// Connects, waiting until the server has answered. `onLost` runs on the loop's thread, lock held, when a
    /// ready connection fails later (the server went away).
    [[nodiscard]] static Result<std::unique_ptr<PulseConnection>> connect(const char* role,
                                                                          std::function<void()> onLost = {});
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    [[nodiscard]] pa_threaded_mainloop* loop() const { return m_loop; }
    [[nodiscard]] pa_context* context() const { return m_context; }

    /// Waits, lock held, until `op` is done or the connection fails; false when it failed or took too long.
    [[nodiscard]] bool wait(Operation op);
    /// Waits, lock held, until `done` holds, for at most `seconds`: a server that stops answering never holds
    /// the caller for longer. False when the time ran out.
    [[nodiscard]] bool waitFor(const std::function<bool()>& done, double seconds = answerSeconds);

    /// How long the server has to answer any one request.
    static constexpr double answerSeconds = 5.0;
    /// The server's reason for the last failure.
    [[nodiscard]] QString lastError() const;

private:
    PulseConnection() = default;
    static void stateChanged(pa_context* context, void* self);

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    bool m_ready = false;
    std::function<void()> m_onLost;
};

} // namespace tolva::pulse
