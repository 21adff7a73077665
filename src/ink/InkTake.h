#pragma once

#include "base/Paths.h"
#include "base/Result.h"
#include "ink/InkFile.h"
#include "records/SessionManifest.h"

#include <map>
#include <optional>

namespace tolva {

/// Turns a take's ink.json and stills into the marks of its session.json and their images.
namespace InkTake {

inline constexpr const char* filename = "ink.json";
inline constexpr const char* framesDir = "frames";

struct Built {
    SessionManifest manifest;
    std::map<QString, InkFile::Stroke> source;      // mark id to the stroke its images are cut from
    std::map<QString, std::array<int64_t, 2>> size; // mark id to that stroke's screen size in pixels
};

/// `<folder>/ink.json`, or nothing when it is missing or does not decode. Any thread.
[[nodiscard]] std::optional<InkFile> read(const Path& folder);
/// Writes the take's file: removed when it has no strokes; nothing when the folder is gone. Logs a write error.
void write(const Path& folder, const InkFile& file);

/// The stroke a mark is cut from: the latest-ending one inside the mark's times.
[[nodiscard]] std::optional<InkFile::Stroke> lastStroke(const SessionAnnotation& mark,
                                                        const std::vector<InkFile::Stroke>& strokes, double zeroHost);
[[nodiscard]] std::optional<Built> build(const InkFile& ink, double zeroHost, const QString& app, double duration,
                                         const QString& startedAt);
/// Writes the marks' images that are missing; false when one could not be written.
[[nodiscard]] bool writeCrops(const Path& dir, const Built& built);
/// The whole step for a capture folder: the number of marks written, 0 when it has no usable ink.
[[nodiscard]] Result<int> apply(const Path& dir, double zeroHost, const QString& app, double duration,
                                const QString& startedAt);

} // namespace InkTake
} // namespace tolva
