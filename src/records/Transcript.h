#pragma once

#include "base/Paths.h"
#include "base/Result.h"

#include <QJsonObject>
#include <QString>

#include <functional>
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

    /// The heard text cleaned up in English (fillers cut, take-backs repaired), the edits dropped. The clean-up
    /// defines it (cleanup/Cleanup.cpp): whoever calls it links the clean-up.
    [[nodiscard]] static QString cleanText(QStringView text);

    // meta.json: every change is a read-merge-write on one serial queue, so that no two writers ever interleave.

    /// Lenient stamp: `status` goes under "transcript", then `extra` is merged over, a null value removing its key.
    /// A missing meta.json starts from an empty object, and so does a malformed one, which is first kept aside as
    /// "meta-unread.json"; one that exists but cannot be read, or cannot be moved aside, is left alone. Never
    /// fails.
    static void stampMeta(const Path& dir, const std::optional<QString>& status = std::nullopt,
                          const QJsonObject& extra = {});
    using Validate = std::function<Result<void>(const QJsonObject& meta)>;
    /// Strict stamp: fails, writing nothing, when the file cannot be read, is not an object or fails `validate`.
    [[nodiscard]] static Result<void> stampMetaChecked(const Path& dir, const QJsonObject& extra,
                                                       const Validate& validate);
    /// Writes `meta` as the whole new file.
    [[nodiscard]] static Result<void> stampMetaCreate(const Path& dir, const QJsonObject& meta);
    /// The stamp after transcript.json was written: "done" with the file, locale and engine.
    void stampDone(const Path& dir) const;

    /// The path of meta.json in `dir`.
    [[nodiscard]] static Path metaPath(const Path& dir);

    friend bool operator==(const Transcript&, const Transcript&) = default;
};

} // namespace tolva
