#pragma once

#include "dictation/DictationTypes.h"

namespace tolva::WordChooser {

/// How long the live words may keep a stretch waiting before the file is transcribed as well.
inline constexpr double patience = 0.6;

struct Heard {
    Transcript transcript;
    bool live = false;
};

/// The words of a closed stretch: the live words when they come in time and pass their check, else a
/// transcription of the file, whichever acceptable answer comes first. Blocking; never on the main thread, nor
/// on a worker of the shared pool. What it waits for runs on threads of its own.
[[nodiscard]] Result<Heard> heard(const Path& audio, FileWords& engine, const std::optional<QString>& locale,
                                  const std::shared_ptr<LiveSession>& live,
                                  const std::optional<Task<std::optional<LiveResult>>>& outcome,
                                  double waitFor = patience);

/// Transcribes `audio` in the locale chosen from the take's `locale` and what the engine supports.
[[nodiscard]] Result<Transcript> transcribeFile(const Path& audio, FileWords& engine,
                                                const std::optional<QString>& locale, CancelToken cancel);

/// The live check, when the take has it on: a private copy of the audio to transcribe later.
[[nodiscard]] std::optional<LiveCheck> prepareCheck(const Path& audio, const Transcript& live, bool checked);
/// Transcribes the copy, logs how the two compare and removes the copy. Blocking.
void runCheck(const LiveCheck& check, FileWords* engine);
/// The log line of a comparison.
[[nodiscard]] QString checkLine(const Transcript& live, const Transcript& file);
/// Spoken text in one log line: no line breaks, no "dictation:" to imitate a line, at most 200 characters.
[[nodiscard]] QString spoken(const QString& text);

} // namespace tolva::WordChooser
