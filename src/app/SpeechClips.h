#pragma once

#include "hearing/ClipTranscriber.h"

namespace tolva {

/// The hearing test's ears: the resident speech engine, asked for anew at each call, so that clips heard
/// before the engine is set or after it was let go at quit are simply not heard.
class SpeechClips final : public ClipTranscriber {
public:
    [[nodiscard]] QString engineName() const override;
    [[nodiscard]] QStringList supportedLocales() const override;
    [[nodiscard]] std::optional<QString> transcribe(const Path& clip, const QString& locale) override;
};

} // namespace tolva
