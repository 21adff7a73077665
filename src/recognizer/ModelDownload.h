#pragma once

#include "base/Result.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

namespace tolva::recognizer {

/// One file of a model repository and what it must turn out to be.
struct RemoteFile {
    QString name;
    std::int64_t size = 0;
    QByteArray sha256; ///< hex
};

/// Fetches files over HTTP(S) into a folder, resuming what an earlier try left, and checks each
/// file's size and SHA-256 digest. Runs its own event loop, so call it from a worker thread
/// (any thread of a program that has a QCoreApplication).
class ModelDownload {
public:
    /// Progress: bytes present of all files so far, and their total. Returning false cancels.
    using Progress = std::function<bool(std::int64_t done, std::int64_t total)>;

    /// `baseUrl` is the repository's address for one revision; each file is `baseUrl/name`.
    ModelDownload(QString baseUrl, QString folder);

    /// Downloads every file that is not complete yet. A file whose digest is wrong is removed,
    /// so that the next try fetches it afresh.
    [[nodiscard]] Result<void> fetch(const std::vector<RemoteFile>& files, const Progress& progress);

    /// The SHA-256 digest of a file, hex; empty when it cannot be read.
    [[nodiscard]] static QByteArray digest(const QString& path);

private:
    Result<void> fetchOne(const RemoteFile& file, std::int64_t before, std::int64_t total, const Progress& progress);

    QString m_baseUrl;
    QString m_folder;
};

} // namespace tolva::recognizer
