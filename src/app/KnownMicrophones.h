#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace tolva {

class DeviceWatch;
class Microphone;

/// The sound server's inputs as last listed, kept fresh by its announcements. Whether the chosen microphone is
/// attached is asked on the main thread at every take's start: answered from here, that costs no round trip to
/// a sound server that may be slow to answer. Without announcements (no server yet, or it went away) each
/// question asks the server, as before there was a list.
class KnownMicrophones {
public:
    explicit KnownMicrophones(Microphone& microphone);
    ~KnownMicrophones();
    KnownMicrophones(const KnownMicrophones&) = delete;
    KnownMicrophones& operator=(const KnownMicrophones&) = delete;

    /// Whether the sound server lists the input `id`; any thread.
    [[nodiscard]] bool attached(const QString& id);

private:
    struct State;
    static void refresh(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
    std::unique_ptr<DeviceWatch> m_watch;
};

} // namespace tolva
