#pragma once

#include "dictation/CaptureAudio.h"
#include "dictation/CaptureRecords.h"

namespace tolva {

class AudioFiles;
class Microphone;

/// The dictation controller's microphone and audio file: a capture of the sound system written into an AAC
/// file, every buffer handed on once the writer took it.
class MicrophoneAudio final : public CaptureAudio {
public:
    MicrophoneAudio(Microphone& microphone, AudioFiles& files);

    /// A source that exists is all the permission there is here.
    [[nodiscard]] MicAccess access() override { return MicAccess::authorized; }
    void requestAccess(std::function<void(bool)> answer) override { answer(true); }
    [[nodiscard]] Result<std::unique_ptr<AudioStretch>> open(const Path& file, const std::optional<QString>& deviceUID,
                                                             std::function<void(const TakeBuffer&)> sink) override;

private:
    Microphone& m_microphone;
    AudioFiles& m_files;
};

/// The join of a paused take's stretch files.
class FileStretchJoiner final : public StretchJoiner {
public:
    explicit FileStretchJoiner(AudioFiles& files) : m_files(files) {}
    [[nodiscard]] Result<std::optional<Joined>>
    joinStretches(const Path& dir, const QString& audio,
                  const std::function<void(const Joined&)>& beforeCommit) override;

private:
    AudioFiles& m_files;
};

} // namespace tolva
