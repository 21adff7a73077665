#pragma once

#include "base/Paths.h"
#include "settings/KeepAudioSetting.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tolva {

/// The modifier flags that must be up before a paste: the keys that start and stop captures, and the pen key.
struct PasteKeys {
    uint64_t stop = 0;
    uint64_t pen = 0;
    friend bool operator==(const PasteKeys&, const PasteKeys&) = default;
};

/// The person's settings one take goes by. They are read together at the press that starts the take or resumes
/// it, and travel with it to its end, so that a change made meanwhile applies from the next press on and nothing
/// on the way reads the settings again.
struct TakeSettings {
    /// Where a new take's folder is made.
    Path library;
    std::optional<QString> microphone;
    std::optional<QString> locale;
    bool liveTranscription = true;
    /// The hidden comparison of the live words with a transcription of the file.
    bool liveCheck = false;
    bool voiceCommands = false;
    /// Whether the words are delivered cleaned up or as heard.
    bool cleanup = true;
    KeepAudio::Setting keepAudio = KeepAudio::Setting::forever;
    PasteKeys pasteKeys;

    /// The settings as they stand now.
    [[nodiscard]] static TakeSettings read();
};

/// The paste keys of the shortcuts as they stand now.
[[nodiscard]] PasteKeys pasteKeysNow();

} // namespace tolva
