#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace tolva::recognizer {

/// Reads RIFF WAVE files of 16-bit or float PCM into 16 kHz mono: channels are averaged, and other
/// rates are resampled linearly (enough for test clips and the developer's tool).
class WavFile {
public:
    [[nodiscard]] static std::optional<std::vector<float>> read(const QString& path, QString* error);
};

} // namespace tolva::recognizer
