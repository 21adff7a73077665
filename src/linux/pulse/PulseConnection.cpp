/*
 * Runs a sound server connection on a loop thread of its own and lets other threads wait for its
 * answers. Callers hold the loop's lock and sleep in `waitFor`; callbacks on the loop thread
 * change state and signal, which makes the sleeper test its condition again. `connect` and `wait`
 * are both built on `waitFor`, so a silent server ends in an error after a time limit.
 */
#include "linux/pulse/PulseConnection.h"

#include "platform/Microphone.h"

namespace tolva::pulse {

Result<std::unique_ptr<PulseConnection>> PulseConnection::connect(const char* role, std::function<void()> onLost)
{
    std::unique_ptr<PulseConnection> connection(new PulseConnection);
    connection->m_onLost = std::move(onLost);
    connection->m_loop = pa_threaded_mainloop_new();
    if (!connection->m_loop)
        return failure(Error{MicrophoneError::domain, MicrophoneError::noServer,
                             QStringLiteral("Could not start talking to the sound server.")});
    pa_threaded_mainloop_set_name(connection->m_loop, role);

    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Tolva");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "app.tolva.Tolva");
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "production");
    connection->m_context =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(connection->m_loop), "Tolva", properties);
    pa_proplist_free(properties);
    if (!connection->m_context)
        return failure(Error{MicrophoneError::domain, MicrophoneError::noServer,
                             QStringLiteral("Could not start talking to the sound server.")});
    // Set before the loop starts, so no state change can be missed by the wait below.
    pa_context_set_state_callback(connection->m_context, &PulseConnection::stateChanged, connection.get());

    if (pa_threaded_mainloop_start(connection->m_loop) < 0)
        return failure(Error{MicrophoneError::domain, MicrophoneError::noServer,
                             QStringLiteral("Could not start talking to the sound server.")});
    // Declared after `connection`, so on an early return the lock is released first and the
    // destructor can then stop the thread.
    LoopLock lock(connection->m_loop);
    if (pa_context_connect(connection->m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return failure(Error{MicrophoneError::domain, MicrophoneError::noServer,
                             QStringLiteral("No sound server: ") + connection->lastError()});
    pa_context* context = connection->m_context;
    const bool answered = connection->waitFor([context] {
        // Failed and terminated states end the wait too, so a refused connection is reported at
        // once instead of after the full time limit.
        const pa_context_state_t state = pa_context_get_state(context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!answered)
        return failure(Error{MicrophoneError::domain, MicrophoneError::noServer,
                             QStringLiteral("The sound server did not answer.")});
    if (pa_context_get_state(context) != PA_CONTEXT_READY)
        return failure(Error{MicrophoneError::domain, MicrophoneError::noServer,
                             QStringLiteral("No sound server: ") + connection->lastError()});
    // From here on a failure goes to `onLost`; until now it was told through the return value. The
    // lock is still held, so `stateChanged` cannot run in between.
    connection->m_ready = true;
    return connection;
}

void PulseConnection::stateChanged(pa_context* context, void* self)
{
    auto* connection = static_cast<PulseConnection*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (connection->m_ready && !PA_CONTEXT_IS_GOOD(state)) {
        // Cleared before the call, so the loss is reported once even if further state changes
        // follow.
        connection->m_ready = false;
        if (connection->m_onLost)
            connection->m_onLost();
    }
    pa_threaded_mainloop_signal(connection->m_loop, 0);
}

// Copes with a half-built connection, as `connect` drops one on its error paths.
PulseConnection::~PulseConnection()
{
    if (m_loop) {
        if (m_context) {
            // The lock must be gone again before the stop below, which joins a thread that needs
            // it to finish.
            LoopLock lock(m_loop);
            // Cleared before disconnecting, which would otherwise call back into an object being
            // destroyed.
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    }
}

bool PulseConnection::wait(Operation op)
{
    if (!op)
        return false;
    pa_operation* raw = op.get();
    pa_context* context = m_context;
    const bool ended = waitFor([raw, context] {
        return pa_operation_get_state(raw) != PA_OPERATION_RUNNING ||
               !PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
    });
    if (pa_operation_get_state(raw) == PA_OPERATION_RUNNING) {
        // Callers pass pointers to their own locals as callback data. Cancelling keeps a late
        // answer from writing to them after this returns.
        pa_operation_cancel(raw);
        return false;
    }
    return ended && pa_operation_get_state(raw) == PA_OPERATION_DONE;
}

namespace {

struct Deadline {
    pa_threaded_mainloop* loop;
    bool passed = false;
};

void deadlinePassed(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data)
{
    auto* deadline = static_cast<Deadline*>(data);
    deadline->passed = true;
    pa_threaded_mainloop_signal(deadline->loop, 0);
}

} // namespace

// Needs the lock held exactly as `pa_threaded_mainloop_wait` expects: it gives the lock up while
// sleeping and has it back on return. Whatever makes `done` true must also signal the loop, or the
// sleeper notices only at the deadline.
bool PulseConnection::waitFor(const std::function<bool()>& done, double seconds)
{
    if (done())
        return true;
    Deadline deadline{m_loop};
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
    pa_time_event* event = pa_context_rttime_new(m_context, pa_rtclock_now() + pa_usec_t(seconds * PA_USEC_PER_SEC),
                                                 &deadlinePassed, &deadline);
    while (!done() && !deadline.passed)
        pa_threaded_mainloop_wait(m_loop);
    // The timer points at `deadline` on this stack, so it is freed before returning.
    if (event)
        api->time_free(event);
    // Tested once more, so an answer that arrives together with the deadline still counts.
    return done();
}

QString PulseConnection::lastError() const
{
    return QString::fromUtf8(pa_strerror(m_context ? pa_context_errno(m_context) : PA_ERR_UNKNOWN));
}

} // namespace tolva::pulse
