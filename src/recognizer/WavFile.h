#pragma once

#include "base/Result.h"

#include <QString>

#include <vector>

namespace tolva::recognizer {

/// Reads RIFF WAVE files of 16-bit or float PCM into 16 kHz mono: channels are averaged, and other
/// rates are resampled linearly (enough for test clips and the developer's tool).
class WavFile {
public:
    [[nodiscard]] static Result<std::vector<float>> read(const QString& path);
};

} // namespace tolva::recognizer
