#pragma once

#include "base/Paths.h"
#include "base/Result.h"

#include <QJsonObject>

#include <mutex>
#include <optional>

namespace tolva::PlainJson {

/// `object` pretty-printed with sorted keys and "/" left unescaped: the form of the dictionary files and of the
/// clean-up records, which people read.
[[nodiscard]] Result<QByteArray> encode(const QJsonObject& object);
/// Encodes `object` as above and writes it atomically to `path`.
[[nodiscard]] Result<void> write(const Path& path, const QJsonObject& object);
/// A dictionary file opened: its top-level object when it reads as one with an integer "version".
struct Opened {
    std::optional<QJsonObject> object;
    int version = 0;
    /// The file exists but gave no such object: it is kept aside before it is rewritten.
    bool unreadable = false;
};
[[nodiscard]] Opened open(const Path& path);

/// Moves a file that could not be read to the same name with ".bad" added, replacing an older one, so that
/// rewriting it loses nothing a person may still want. Nothing to do when there is no file.
[[nodiscard]] Result<void> keepAsBad(const Path& path);

/// A file's place that tests may change: the override when set, else the default. Safe from any thread.
class FilePlace {
public:
    [[nodiscard]] std::optional<Path> override() const;
    void setOverride(std::optional<Path> path);

private:
    mutable std::mutex m_mutex;
    std::optional<Path> m_path;
};

} // namespace tolva::PlainJson
