#pragma once

#include "base/Paths.h"
#include "base/Result.h"
#include "cleanup/Cleanup.h"
#include "records/HandedWords.h"
#include "records/Transcript.h"

#include <QDateTime>

#include <optional>
#include <vector>

namespace tolva::Cleanup {

inline constexpr const char* deliveredFile = "delivered.json";
inline constexpr const char* shapeFile = "shape.json";
/// The name older versions gave shape.json; read, never written.
inline constexpr const char* olderShapeFile = "concise.json";

/// One timed piece of the heard text.
using Segment = Transcript::Segment;

/// transcript.json read leniently, key by key.
struct Heard {
    QString text;
    std::vector<Segment> segments;
    std::optional<QString> locale;
};

/// Writes delivered.json: the delivered text, the clean-up that made it and its edits.
[[nodiscard]] Result<void> writeDelivered(const QString& text, const Path& folder, const std::optional<QString>& locale,
                                          const std::optional<std::vector<Edit>>& edits, Switch cleanup = Switch::on,
                                          const QDateTime& at = QDateTime::currentDateTimeUtc());
/// Writes shape.json: what shaping made of the text and whether it was accepted.
[[nodiscard]] Result<void> writeShape(const std::optional<QString>& text, const std::optional<QString>& model,
                                      qint64 ms, bool accepted, const std::optional<QString>& reason,
                                      const Path& folder);

/// delivered.json's "text", or nothing.
[[nodiscard]] std::optional<QString> readDelivered(const Path& folder);
/// The delivered text with its fallbacks: a peer note's heard text; delivered.json; the heard text cleaned today.
[[nodiscard]] QString deliveredText(const Path& folder);
/// The accepted shaped text, or nothing.
[[nodiscard]] std::optional<QString> shapedText(const Path& folder);
/// What reached the user's app: the accepted shaped text, else the delivered text.
[[nodiscard]] QString pastedText(const Path& folder);

/// What the folder's files say an agent would be handed, read as they stand now: the pasted words, the
/// transcript's locale and engine, the times of meta.json and the marks of session.json.
[[nodiscard]] HandedWords handedWords(const Path& folder);

[[nodiscard]] std::optional<Heard> heard(const Path& folder);
/// Whether the capture is a note another recorder wrote, delivered as heard.
[[nodiscard]] bool isNote(const Path& folder);

} // namespace tolva::Cleanup
