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
    pa_context_set_state_callback(connection->m_context, &PulseConnection::stateChanged, connection.get());

    if (pa_threaded_mainloop_start(connection->m_loop) < 0)
        return failure(Error{MicrophoneError::domain, MicrophoneError::noServer,
                             QStringLiteral("Could not start talking to the sound server.")});
    LoopLock lock(connection->m_loop);
    if (pa_context_connect(connection->m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return failure(Error{MicrophoneError::domain, MicrophoneError::noServer,
                             QStringLiteral("No sound server: ") + connection->lastError()});
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(connection->m_context);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state))
            return failure(Error{MicrophoneError::domain, MicrophoneError::noServer,
                                 QStringLiteral("No sound server: ") + connection->lastError()});
        pa_threaded_mainloop_wait(connection->m_loop);
    }
    connection->m_ready = true;
    return connection;
}

void PulseConnection::stateChanged(pa_context* context, void* self)
{
    auto* connection = static_cast<PulseConnection*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (connection->m_ready && !PA_CONTEXT_IS_GOOD(state)) {
        connection->m_ready = false;
        if (connection->m_onLost)
            connection->m_onLost();
    }
    pa_threaded_mainloop_signal(connection->m_loop, 0);
}

PulseConnection::~PulseConnection()
{
    if (m_loop) {
        if (m_context) {
            LoopLock lock(m_loop);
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
    while (pa_operation_get_state(op.get()) == PA_OPERATION_RUNNING) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) {
            pa_operation_cancel(op.get());
            return false;
        }
        pa_threaded_mainloop_wait(m_loop);
    }
    return pa_operation_get_state(op.get()) == PA_OPERATION_DONE;
}

QString PulseConnection::lastError() const
{
    return QString::fromUtf8(pa_strerror(m_context ? pa_context_errno(m_context) : PA_ERR_UNKNOWN));
}

} // namespace tolva::pulse
