#pragma once

#include "base/Paths.h"
#include "base/Result.h"

#include <QString>

#include <optional>
#include <vector>

namespace tolva {

/// The timed text of one capture: what the engine heard, as one text, as segments and as words.
/// All times are seconds on the timeline of the capture's final audio file.
struct Transcript {
    struct Segment {
        double start = 0;
        double end = 0;
        QString text;
        friend bool operator==(const Segment&, const Segment&) = default;
    };
    using Word = Segment;

    int64_t version = 1;
    QString engine;
    QString locale;
    double duration = 0;
    QString text;
    std::vector<Segment> segments;
    std::vector<Word> words;

    static constexpr const char* filename = "transcript.json";

    /// Writes transcript.json atomically into the capture folder `dir`.
    [[nodiscard]] Result<void> write(const Path& dir) const;
    /// The file's bytes: keys sorted, pretty-printed; fails on a time that is not finite.
    [[nodiscard]] Result<QByteArray> encoded() const;
    /// Reads a transcript: every key present with its type, unknown keys ignored.
    [[nodiscard]] static Result<Transcript> decode(QByteArrayView bytes);
    [[nodiscard]] static Result<Transcript> read(const Path& dir);

    /// One transcript from those of consecutive stretches, each shifted by its start; nothing when the lists differ
    /// in length or are empty.
    [[nodiscard]] static std::optional<Transcript> joined(const std::vector<Transcript>& parts,
                                                          const std::vector<double>& starts, double duration);

    friend bool operator==(const Transcript&, const Transcript&) = default;
};

} // namespace tolva
