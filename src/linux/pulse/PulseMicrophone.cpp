/*
 * Lists PulseAudio's inputs, records from one and watches for changes among them. Queries use a
 * short-lived connection, while a capture or a watch owns one for its whole life. Setup runs on
 * the caller's thread under the loop's lock; afterwards samples, errors and device events reach
 * the handlers on the loop's thread, with that lock held. Teardown therefore first silences the
 * handlers under the lock, then releases it and drops the connection, which joins the thread.
 */
#include "linux/pulse/PulseMicrophone.h"

#include "base/Clock.h"
#include "linux/pulse/PulseConnection.h"

#include <algorithm>
#include <atomic>

namespace tolva {

using pulse::LoopLock;
using pulse::Operation;
using pulse::PulseConnection;

namespace {

Error micError(int code, QString message) { return {MicrophoneError::domain, code, std::move(message)}; }

/// What a source-list query gathers, on the loop's thread.
struct SourceList {
    // Needed by the callback to wake the thread that waits for the list.
    PulseConnection* connection = nullptr;
    std::vector<AudioDevice> devices;
};

// Called once per source with `eol` at 0, then once with a non-zero `eol` at the end or on an
// error. That last call carries no source and only wakes the waiter.
void addSource(pa_context*, const pa_source_info* info, int eol, void* data)
{
    auto* list = static_cast<SourceList*>(data);
    // A monitor only repeats what the computer plays: it is no microphone.
    if (eol == 0 && info && info->monitor_of_sink == PA_INVALID_INDEX)
        list->devices.push_back({QString::fromUtf8(info->name), QString::fromUtf8(info->description)});
    if (eol != 0)
        pa_threaded_mainloop_signal(list->connection->loop(), 0);
}

/// The sources, lock held.
Result<std::vector<AudioDevice>> listSources(PulseConnection& connection)
{
    SourceList list{&connection, {}};
    // `list` lives on this stack. That works because `wait` cancels a query that is still running
    // when it gives up.
    if (!connection.wait(Operation(pa_context_get_source_info_list(connection.context(), &addSource, &list))))
        return failure(micError(MicrophoneError::serverGone,
                                QStringLiteral("The sound server did not list its inputs: ") + connection.lastError()));
    // A member of a local is not moved by itself on return, hence the explicit move.
    return std::move(list.devices);
}

struct ServerDefault {
    PulseConnection* connection = nullptr;
    QString source;
};

// Called once per query. Without a default source the name stays empty, which is still a
// successful answer.
void takeServerInfo(pa_context*, const pa_server_info* info, void* data)
{
    auto* answer = static_cast<ServerDefault*>(data);
    if (info && info->default_source_name)
        answer->source = QString::fromUtf8(info->default_source_name);
    pa_threaded_mainloop_signal(answer->connection->loop(), 0);
}

/// The default source's name, lock held.
Result<QString> defaultSourceName(PulseConnection& connection)
{
    ServerDefault answer{&connection, {}};
    if (!connection.wait(Operation(pa_context_get_server_info(connection.context(), &takeServerInfo, &answer))))
        return failure(micError(MicrophoneError::serverGone,
                                QStringLiteral("The sound server did not answer: ") + connection.lastError()));
    return answer.source;
}

// Matches the server's source name exactly; a name that is absent, such as that of a filtered-out
// monitor, gives nothing.
std::optional<AudioDevice> findDevice(const std::vector<AudioDevice>& devices, const QString& id)
{
    for (const AudioDevice& device : devices) {
        if (device.id == id)
            return device;
    }
    return std::nullopt;
}

/// One running record stream. Its handlers run on the connection's loop thread with the loop's lock held, so
/// taking the lock in `stop` waits for a handler that is running and keeps every later one out.
class PulseCapture final : public AudioCapture {
public:
    PulseCapture(AudioDevice device, CaptureHandlers handlers)
        : m_device(std::move(device)), m_handlers(std::move(handlers))
    {
    }
    ~PulseCapture() override { stop(); }

    // Connects, settles the device, opens the stream and waits for it to be ready. Errors on the
    // way are returned and never go to `onError`, because `m_running` stays false until the end.
    // What was opened before a failure is released by `stop` in the destructor.
    Result<void> start(const std::optional<QString>& id)
    {
        // Runs on the loop's thread with the lock held; `report` drops it while the capture is not
        // running.
        auto connection = PulseConnection::connect("tolva-capture", [this] {
            report(micError(MicrophoneError::serverGone, QStringLiteral("The sound server stopped.")));
        });
        if (!connection)
            return failure(connection.error());
        m_connection = std::move(*connection);
        LoopLock lock(m_connection->loop());
        if (id) {
            // A chosen device must be there, and must be a real input: it is never swapped for another.
            auto devices = listSources(*m_connection);
            if (!devices)
                return failure(devices.error());
            auto device = findDevice(*devices, *id);
            if (!device)
                return failure(micError(MicrophoneError::noDevice, QStringLiteral("No microphone called ") + *id));
            m_device = *device;
        }
        // One channel of native-endian floats, so a frame is one float and byte counts convert by
        // `sizeof(float)`.
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, uint32_t(Microphone::rate), 1};
        m_stream.reset(pa_stream_new(m_connection->context(), "Tolva microphone", &spec, nullptr));
        if (!m_stream)
            return failure(micError(MicrophoneError::refused, QStringLiteral("The sound server refused a recording: ") +
                                                                  m_connection->lastError()));
        // Both callbacks are in place before the stream connects, so its first state change
        // already wakes the wait below.
        pa_stream_set_state_callback(m_stream.get(), &PulseCapture::stateChanged, this);
        pa_stream_set_read_callback(m_stream.get(), &PulseCapture::readable, this);
        pa_buffer_attr attributes{};
        // The largest value asks the server to use its own maximum.
        attributes.maxlength = uint32_t(-1);
        // The size is in bytes, not frames. With the adjust-latency flag the server tunes the
        // source's latency towards it, and the timing flags let `deliver` ask for the latency
        // without a round trip.
        attributes.fragsize = uint32_t(PulseMicrophone::fragmentFrames * sizeof(float));
        // A chosen device that goes away ends the capture; the default capture moves with the default.
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE |
                                             PA_STREAM_INTERPOLATE_TIMING | (id ? PA_STREAM_DONT_MOVE : 0));
        // Held in a named local so that the pointer passed below stays valid during the call; a
        // null name means the server's default source.
        const QByteArray source = id ? id->toUtf8() : QByteArray();
        if (pa_stream_connect_record(m_stream.get(), id ? source.constData() : nullptr, &attributes, flags) < 0)
            return failure(micError(MicrophoneError::refused, QStringLiteral("The sound server refused a recording: ") +
                                                                  m_connection->lastError()));
        pa_stream* stream = m_stream.get();
        const bool settled = m_connection->waitFor([stream] {
            const pa_stream_state_t state = pa_stream_get_state(stream);
            // Stops on failure as well as on ready, so the state has to be checked again after the
            // wait.
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        });
        if (!settled || pa_stream_get_state(stream) != PA_STREAM_READY)
            return failure(micError(id ? MicrophoneError::noDevice : MicrophoneError::refused,
                                    QStringLiteral("The recording did not start: ") + m_connection->lastError()));
        // For the default capture the server chose the source, so the stream is asked where it
        // landed. If the listing fails or lacks that source, the device keeps its id without
        // further details.
        if (!id) {
            const char* name = pa_stream_get_device_name(m_stream.get());
            m_device.id = name ? QString::fromUtf8(name) : QString();
            if (auto devices = listSources(*m_connection); devices) {
                if (auto device = findDevice(*devices, m_device.id))
                    m_device = *device;
            }
        }
        // Set last and under the lock. Fragments that arrived during the waits above were counted
        // in `m_frames` but not delivered, so the first buffer may have a `frameIndex` above 0.
        m_running = true;
        return {};
    }

    // May be called again: the second call finds no connection and returns. It must not be called
    // from a handler, since those run on the loop's thread and dropping the connection joins that
    // thread.
    void stop() override
    {
        if (!m_connection)
            return;
        {
            LoopLock lock(m_connection->loop());
            m_running = false;
            // Released under the lock and before the connection, because releasing it calls into
            // the library and the stream belongs to the connection's context.
            m_stream.reset();
        }
        // Outside the lock's scope: the connection's destructor takes the lock itself and then
        // waits for the thread to end.
        m_connection.reset();
    }

    [[nodiscard]] AudioDevice device() const override { return m_device; }

private:
    // Serves two readers: it wakes `start` while the stream is being set up, and reports a loss
    // once the capture runs.
    static void stateChanged(pa_stream* stream, void* self)
    {
        auto* capture = static_cast<PulseCapture*>(self);
        if (capture->m_running && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
            // A dead server breaks the stream too, so the context's state decides which of the two
            // errors is told.
            const bool serverGone = !PA_CONTEXT_IS_GOOD(pa_context_get_state(capture->m_connection->context()));
            capture->report(serverGone
                                ? micError(MicrophoneError::serverGone, QStringLiteral("The sound server stopped."))
                                : micError(MicrophoneError::deviceGone,
                                           QStringLiteral("The microphone went away: ") + capture->m_device.name));
        }
        pa_threaded_mainloop_signal(capture->m_connection->loop(), 0);
    }

    static void readable(pa_stream* stream, size_t, void* self)
    {
        auto* capture = static_cast<PulseCapture*>(self);
        const void* data = nullptr;
        size_t bytes = 0;
        // Zero bytes means the buffer is empty, and an empty peek must not be followed by a drop.
        // A hole has bytes but no data, and does need one.
        while (pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            // 1920 bytes are 480 frames, at four bytes a float.
            const auto frames = qint64(bytes / sizeof(float));
            if (data && capture->m_running)
                capture->deliver(stream, static_cast<const float*>(data), frames);
            // A hole (data missing) still moves the clock on, so the times after it stay true.
            capture->m_frames += frames;
            // Ends the life of the peeked samples, so it comes after delivery.
            pa_stream_drop(stream);
        }
    }

    // Fixes the time of frame 0 at the first delivered fragment and counts on from there by
    // frames, so jitter in when callbacks arrive does not reach the timestamps.
    void deliver(pa_stream* stream, const float* samples, qint64 frames)
    {
        if (!m_timed) {
            // The first sample was taken the stream's latency ago: the time it spent in the server's buffers,
            // this fragment included; and never later than the fragment's length before now.
            pa_usec_t latency = 0;
            int negative = 0;
            const double now = monotonicSeconds();
            // A first guess, as if the fragment's last sample was taken just now. A larger latency
            // moves it earlier; a failed or negative one is ignored.
            m_firstTime = now - double(frames) / Microphone::rate;
            if (pa_stream_get_latency(stream, &latency, &negative) == 0 && !negative)
                m_firstTime = std::min(m_firstTime, now - double(latency) / 1e6);
            // Goes back from this fragment to frame 0. At a rate of 48000, with 960 frames, 480
            // counted before them and 30 ms of latency: now - 0.02 becomes now - 0.03, then now -
            // 0.04, and this buffer's time below is now - 0.03.
            m_firstTime -= double(m_frames) / Microphone::rate;
            m_timed = true;
        }
        if (!m_handlers.onBuffer)
            return;
        AudioBuffer buffer;
        // A view into the server's fragment, valid only until `onBuffer` returns; a handler that
        // needs the samples later must copy them.
        buffer.samples = std::span<const float>(samples, size_t(frames));
        buffer.rate = Microphone::rate;
        buffer.frameIndex = m_frames;
        buffer.time = m_firstTime + double(m_frames) / Microphone::rate;
        m_handlers.onBuffer(buffer);
    }

    // Passes on at most one error per capture. A lost server can arrive here from both the
    // connection and the stream; the first to come wins.
    void report(const Error& error)
    {
        if (!m_running)
            return;
        // Cleared before the handler runs, so neither buffers nor a second error follow.
        m_running = false;
        if (m_handlers.onError)
            m_handlers.onError(error);
    }

    // Written in the constructor and in `start`, and left alone once the capture runs.
    AudioDevice m_device;
    CaptureHandlers m_handlers;
    std::unique_ptr<PulseConnection> m_connection;
    // Declared after the connection whose context it uses, so it would also be destroyed first.
    pulse::Stream m_stream;
    bool m_running = false; // touched only under the loop's lock
    bool m_timed = false;
    // Time of frame 0 in `monotonicSeconds` terms; meaningful once `m_timed` is set.
    double m_firstTime = 0.0;
    // Frames received so far, counting holes and those that came before the capture was running.
    qint64 m_frames = 0;
};

/// Reports the server's source and default-source events.
class PulseWatch final : public DeviceWatch {
public:
    explicit PulseWatch(std::function<void(DeviceChange)> onChange) : m_onChange(std::move(onChange)) {}
    // Taking the lock waits for a callback in progress; clearing the handler keeps later ones
    // quiet. The connection goes after the lock is released, as its destructor joins the thread.
    // Not to be run from within `onChange`.
    ~PulseWatch() override
    {
        if (m_connection) {
            {
                LoopLock lock(m_connection->loop());
                m_onChange = nullptr;
            }
            m_connection.reset();
        }
    }

    Result<void> start()
    {
        auto connection = PulseConnection::connect("tolva-devices", [this] {
            if (m_onChange)
                m_onChange(DeviceChange::serverLost);
        });
        if (!connection)
            return failure(connection.error());
        m_connection = std::move(*connection);
        LoopLock lock(m_connection->loop());
        auto name = defaultSourceName(*m_connection);
        if (!name)
            return failure(name.error());
        // Set before the subscription, as `serverInfo` compares against it to tell a real change
        // from other server events.
        m_default = *name;
        // The callback is set first, so it is ready when the server starts to send events.
        pa_context_set_subscribe_callback(m_connection->context(), &PulseWatch::event, this);
        const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
        if (!m_connection->wait(
                Operation(pa_context_subscribe(m_connection->context(), mask, &PulseWatch::done, this))))
            return failure(
                micError(MicrophoneError::serverGone,
                         QStringLiteral("The sound server did not take the watch: ") + m_connection->lastError()));
        return {};
    }

private:
    // Its one job is to wake `start`, which waits for the subscription to finish.
    static void done(pa_context*, int, void* self)
    {
        pa_threaded_mainloop_signal(static_cast<PulseWatch*>(self)->m_connection->loop(), 0);
    }

    // The type packs what changed and how into one number, and the two masks take it apart. A mere
    // change to a source, such as its volume, is ignored; one that appears or goes is reported.
    static void event(pa_context* context, pa_subscription_event_type_t type, uint32_t, void* self)
    {
        auto* watch = static_cast<PulseWatch*>(self);
        const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const int kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && kind != PA_SUBSCRIPTION_EVENT_CHANGE) {
            if (watch->m_onChange)
                watch->m_onChange(DeviceChange::deviceList);
        } else if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
            // The server says only that something changed; its default source tells whether it was ours.
            Operation(pa_context_get_server_info(context, &PulseWatch::serverInfo, watch));
        }
    }

    static void serverInfo(pa_context*, const pa_server_info* info, void* self)
    {
        auto* watch = static_cast<PulseWatch*>(self);
        if (!info)
            return;
        // No default source becomes an empty name, so losing the last default is noticed as a
        // change.
        const QString source = info->default_source_name ? QString::fromUtf8(info->default_source_name) : QString();
        if (source == watch->m_default)
            return;
        watch->m_default = source;
        if (watch->m_onChange)
            watch->m_onChange(DeviceChange::defaultInput);
    }

    std::function<void(DeviceChange)> m_onChange;
    std::unique_ptr<PulseConnection> m_connection;
    QString m_default; // touched only on the loop's thread or under its lock
};

} // namespace

// The connection is made for this call and closed on return.
Result<std::vector<AudioDevice>> PulseMicrophone::devices()
{
    auto connection = PulseConnection::connect("tolva-query");
    if (!connection)
        return failure(connection.error());
    // Declared after the connection, so it is unlocked before the connection is destroyed.
    LoopLock lock((*connection)->loop());
    return listSources(**connection);
}

// Tells three outcomes apart: an error when the server fails, an empty optional when there is no
// usable default, and otherwise the device. The name and the list come from two queries on one
// connection.
Result<std::optional<AudioDevice>> PulseMicrophone::defaultDevice()
{
    auto connection = PulseConnection::connect("tolva-query");
    if (!connection)
        return failure(connection.error());
    LoopLock lock((*connection)->loop());
    auto name = defaultSourceName(**connection);
    if (!name)
        return failure(name.error());
    auto devices = listSources(**connection);
    if (!devices)
        return failure(devices.error());
    // A default that is only a monitor means there is no microphone at all.
    return findDevice(*devices, *name);
}

// On success the handlers may already be called before this returns, since the loop's thread runs
// as soon as `start` lets go of the lock.
Result<std::unique_ptr<AudioCapture>> PulseMicrophone::open(const std::optional<QString>& id, CaptureHandlers handlers)
{
    // On the heap before it starts, because the stream's callbacks keep its address; moving the
    // pointer out later leaves that address unchanged.
    auto capture = std::make_unique<PulseCapture>(AudioDevice{}, std::move(handlers));
    if (auto started = capture->start(id); !started)
        return failure(started.error());
    return std::unique_ptr<AudioCapture>(std::move(capture));
}

Result<std::unique_ptr<DeviceWatch>> PulseMicrophone::watch(std::function<void(DeviceChange)> onChange)
{
    // The same holds here: the server's callbacks keep the watch's address, and a failed start
    // destroys it together with its connection.
    auto watch = std::make_unique<PulseWatch>(std::move(onChange));
    if (auto started = watch->start(); !started)
        return failure(started.error());
    return std::unique_ptr<DeviceWatch>(std::move(watch));
}

} // namespace tolva
