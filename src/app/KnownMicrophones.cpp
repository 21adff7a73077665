/*
 * Keeps a list of input ids from which attached() can answer without a call to the microphone. The
 * constructor subscribes to device changes and asks for the first listing; refresh() lists in the
 * background and stores the result in a state shared with the callbacks. Those hold the state
 * weakly, so one that runs after destruction finds nothing and returns.
 */
#include "app/KnownMicrophones.h"

#include "base/SerialQueue.h"
#include "platform/Microphone.h"

#include <mutex>
#include <optional>

namespace tolva {

struct KnownMicrophones::State {
    explicit State(Microphone& microphone) : microphone(microphone) {}

    Microphone& microphone;
    std::mutex mutex;
    std::optional<QStringList> ids; ///< while the server's announcements keep them true
    bool watching = false;
    quint64 asked = 0;  ///< listings asked for
    quint64 stored = 0; ///< the newest listing kept: one that answers late does not undo a newer one
};

namespace {

std::optional<QStringList> listed(Microphone& microphone)
{
    auto devices = microphone.devices();
    if (!devices)
        return std::nullopt;
    QStringList ids;
    for (const AudioDevice& device : *devices)
        ids << device.id;
    return ids;
}

} // namespace

KnownMicrophones::KnownMicrophones(Microphone& microphone) : m_state(std::make_shared<State>(microphone))
{
    auto watch = microphone.watch([weak = std::weak_ptr<State>(m_state)](DeviceChange change) {
        auto state = weak.lock();
        if (!state)
            return;
        if (change == DeviceChange::serverLost) {
            std::lock_guard lock(state->mutex);
            state->watching = false;
            state->ids.reset();
            return;
        }
        if (change == DeviceChange::deviceList)
            refresh(state);
    });
    if (!watch)
        return;
    m_watch = std::move(*watch);
    {
        // Set before the first refresh(), which throws its listing away while watching is false.
        std::lock_guard lock(m_state->mutex);
        m_state->watching = true;
    }
    refresh(m_state);
}

KnownMicrophones::~KnownMicrophones() { m_watch.reset(); }

void KnownMicrophones::refresh(const std::shared_ptr<State>& state)
{
    quint64 serial = 0;
    {
        std::lock_guard lock(state->mutex);
        serial = ++state->asked;
    }
    runInBackground([weak = std::weak_ptr<State>(state), serial] {
        auto state = weak.lock();
        if (!state)
            return;
        auto ids = listed(state->microphone);
        std::lock_guard lock(state->mutex);
        // With listings 1 and 2 under way, if 2 answers first then stored is 2, and 1 is dropped
        // because 1 < 2.
        if (!state->watching || serial < state->stored)
            return;
        state->stored = serial;
        state->ids = std::move(ids);
    });
}

bool KnownMicrophones::attached(const QString& id)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->watching && m_state->ids)
            return m_state->ids->contains(id);
    }
    // No list yet, or the last listing failed: the server is asked, with the lock released so that
    // a slow answer does not hold the mutex.
    const auto ids = listed(m_state->microphone);
    return ids && ids->contains(id);
}

} // namespace tolva
