#pragma once

#include "base/Files.h"
#include "base/Log.h"
#include "base/Paths.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

namespace tolva::fuzz {

/// One private folder for the whole run, with the person's own places pointed inside it, so that nothing a run
/// reads or writes is theirs. Made on first use.
inline const Path& folder()
{
    static const Path made = [] {
        static QTemporaryDir root;
        // The log's last lines go in before the folder is removed on the way out, not after, which would make it
        // again.
        std::atexit([] { Log::flush(); });
        const QString base = root.path();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            qputenv(name, QFile::encodeName(base + QLatin1Char('/') + QString::fromLatin1(name)));
        const Path capture = Paths::join(base, QStringLiteral("capture"));
        QDir().mkpath(capture);
        return capture;
    }();
    return made;
}

/// Writes `bytes` as `name` in the folder, or removes the file when `bytes` is empty, so that a missing file is
/// among the cases too.
inline void put(const QString& name, const QByteArray& bytes)
{
    const Path file = Paths::join(folder(), name);
    QFile::remove(file);
    if (bytes.isEmpty())
        return;
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        std::abort();
}

} // namespace tolva::fuzz
