#pragma once

#include "base/Paths.h"
#include "base/Result.h"
#include "records/OrderedJSON.h"
#include "settings/Theme.h"

#include <QJsonValue>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace tolva {

/// The recording that a capture's marks refer to.
struct SessionRecording {
    QString video;
    double duration = 0;
    int64_t width = 0;
    int64_t height = 0;
    QString startedAt;
    friend bool operator==(const SessionRecording&, const SessionRecording&) = default;
};

/// One mark drawn during a capture.
struct SessionAnnotation {
    QString id;
    std::array<double, 2> t{};
    QString stroke = QStringLiteral("freehand");
    QString color;
    std::array<int64_t, 4> bbox{};
    QString said;
    std::optional<QString> sentence;
    std::optional<QString> text;
    QString app;
    QString window;
    QString crop;
    QString clean;
    int64_t strokes = 1;
    std::optional<QString> windowShot;
    std::optional<QString> screen;
    std::optional<std::array<int64_t, 2>> size;
    friend bool operator==(const SessionAnnotation&, const SessionAnnotation&) = default;
};

/// session.json: the manifest of the marks drawn during a capture. It is written only by its own writer,
/// which fixes the order of every key, so that agents and people read the same layout every time.
struct SessionManifest {
    int64_t version = 1;
    QString app;
    SessionRecording recording;
    QString transcript = QStringLiteral("transcript.json");
    std::vector<SessionAnnotation> annotations;

    static constexpr const char* filename = "session.json";
    static constexpr const char* cropDir = "annotations";
    [[nodiscard]] static Path url(const Path& dir);

    /// The manifest of `dir`, or nothing when it is missing or does not decode.
    [[nodiscard]] static std::optional<SessionManifest> read(const Path& dir);
    [[nodiscard]] static std::optional<SessionManifest> decode(QByteArrayView bytes);
    /// Writes session.json atomically; the text ends with the closing brace.
    [[nodiscard]] Result<void> write(const Path& dir) const;
    [[nodiscard]] OrderedJSON::Value tree() const;
    [[nodiscard]] QString rendered() const;

    friend bool operator==(const SessionManifest&, const SessionManifest&) = default;
};

/// A session.json as other recorders write it. The marks this program can read are in `manifest`, a "size"
/// that is not two whole numbers left out of them; what it cannot read is kept as it stands, so that writing
/// the file back never loses a mark or a key another program put there.
struct ForeignManifest {
    SessionManifest manifest;
    /// The marks that did not decode, each with its place among all the file's marks.
    std::vector<std::pair<size_t, OrderedJSON::Value>> unread;
    /// For each mark of `manifest`, in order: a "size" it held that is not two whole numbers.
    std::vector<std::optional<OrderedJSON::Value>> oddSizes;

    /// None when the file is missing, or its recording or its outline do not decode.
    [[nodiscard]] static std::optional<ForeignManifest> read(const Path& dir);
    [[nodiscard]] QString rendered() const;
    [[nodiscard]] Result<void> write(const Path& dir) const;
};

/// The value `json` in the writer's form; the keys of an object in the order the parser gives them.
[[nodiscard]] OrderedJSON::Value orderedValue(const QJsonValue& json);

/// A stroke colour as stored: "#" and six upper-case hexadecimal digits; alpha is left out.
[[nodiscard]] QString hexString(const Rgba& color);

} // namespace tolva
