#pragma once

#include "base/Paths.h"
#include "records/SessionManifest.h"
#include "records/Transcript.h"

#include <QRectF>

#include <optional>
#include <utility>
#include <vector>

namespace tolva {

class TextRecognizer;
class VideoFrames;

/// Completes a capture's session.json once its transcript is written: cuts the marks' missing images from the
/// screen video, recognises the text under each mark that has none, and binds the words to the marks.
namespace SessionFinish {

inline constexpr double lead = 0.4;
inline constexpr double lag = 2.5;
inline constexpr double before = 1.0;

/// True when the finished manifest was written. Slow: never on the main thread. `video` may be null.
[[nodiscard]] bool finish(const Path& dir, TextRecognizer& text, VideoFrames* video);

/// The texts top to bottom by their centres, then left to right; boxes are y down.
[[nodiscard]] QString readingOrder(std::vector<std::pair<QRectF, QString>> items);
/// For each word, the index of the mark that owns it.
[[nodiscard]] std::vector<std::optional<size_t>> owners(const std::vector<Transcript::Word>& words,
                                                        const std::vector<std::pair<double, double>>& marks);
[[nodiscard]] std::optional<std::pair<size_t, size_t>> sentenceRange(const std::vector<Transcript::Word>& words,
                                                                     double lo, double hi);
void bind(std::vector<SessionAnnotation>& marks, const std::vector<Transcript::Word>& words);

} // namespace SessionFinish
} // namespace tolva
