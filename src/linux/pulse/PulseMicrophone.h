#pragma once

#include "platform/Microphone.h"

namespace tolva {

/// The microphone through the PulseAudio client library, which PipeWire serves as well. Every capture and
/// every watch has a connection of its own, so a server that goes away ends each of them with its error, and
/// the next one connects afresh.
class PulseMicrophone final : public Microphone {
public:
    [[nodiscard]] Result<std::vector<AudioDevice>> devices() override;
    [[nodiscard]] Result<std::optional<AudioDevice>> defaultDevice() override;
    [[nodiscard]] Result<std::unique_ptr<AudioCapture>> open(const std::optional<QString>& id,
                                                             CaptureHandlers handlers) override;
    [[nodiscard]] Result<std::unique_ptr<DeviceWatch>> watch(std::function<void(DeviceChange)> onChange) override;

    /// The frames the server is asked to hand over at a time: 10 ms.
    static constexpr int fragmentFrames = rate / 100;
};

} // namespace tolva
