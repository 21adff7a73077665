/*
 * Replaces the system's permissions and trash with plain fields that a test sets and reads, and
 * writes a finished capture straight to disk, so window tests start from a known state without
 * recording.
 */
#pragma once

#include "base/Files.h"
#include "base/Json.h"
#include "base/Paths.h"
#include "platform/Permissions.h"
#include "platform/Trash.h"

#include <QDir>
#include <QJsonObject>

namespace tolva::test {

// Everything is granted unless a test says otherwise. The fields are read at each call, so a
// change counts from the next check on.
struct FakePermissions final : Permissions {
    bool mic = true;
    bool ax = true;
    bool screen = true;
    bool micGranted() override { return mic; }
    bool axGranted() override { return ax; }
    bool screenGranted() override { return screen; }
};

struct FakeTrash final : Trash {
    QStringList moved;
    bool fails = false;
    Result<void> moveToTrash(const Path& path) override
    {
        // A refusal comes before anything is noted or removed, so the folder stays and the list is
        // unchanged.
        if (fails)
            return failure(Error{QStringLiteral("Trash"), 1, QStringLiteral("the Trash refused")});
        moved << path;
        // The folder is really deleted, not kept anywhere, so pass only paths inside a temporary
        // folder.
        QDir(path).removeRecursively();
        return {};
    }
};

/// A finished capture with delivered words, as the recorder leaves it in the library.
inline Path writeCapture(const Path& library, const QString& name, const QString& words)
{
    const Path folder = Paths::join(library, name);
    // Name and words are the caller's, the rest is fixed: a name such as 2025-03-07_091502 agrees
    // with this start time, another would not.
    const QJsonObject meta{{"kind", "dictation"},
                           {"transcript", "done"},
                           {"startedAt", "2025-03-07T09:15:02Z"},
                           {"endedAt", "2025-03-07T09:15:05Z"},
                           {"duration", 3.5},
                           {"sessionReady", true}};
    const QJsonObject delivered{{"text", words}};
    // Stops at the first write that fails and returns an empty path, leaving behind what was
    // already written.
    if (!Files::makeFolder(folder) ||
        !Files::writeAtomically(Paths::join(folder, QStringLiteral("meta.json")),
                                *Json::write(meta, Json::Form::pretty)) ||
        !Files::writeAtomically(Paths::join(folder, QStringLiteral("delivered.json")),
                                *Json::write(delivered, Json::Form::pretty)))
        return {};
    return folder;
}

} // namespace tolva::test
