#pragma once

// The small local model that scripts/deps/shape-test-model.sh prepares, installed as a finished download leaves it,
// and the helper processes that run it.
#include "base/Files.h"
#include "base/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace tolva::test {

/// Whether a helper process runs a model from `folder`.
inline bool helperRunsFrom(const Path& folder)
{
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly)) {
            const QByteArray line = cmdline.readAll();
            if (line.contains("tolva-shape") && line.contains(folder.toUtf8()))
                return true;
        }
    }
    return false;
}

/// Installs the test model in the user's models folder under `name`, with the manifest a download writes; gives
/// the folder, or nothing when the model is not prepared or cannot be put there.
inline std::optional<Path> installTestModel(const QString& name)
{
    const Path gguf = QStringLiteral(TOLVA_DEPS_DIR "/shape-test-model/model.gguf");
    QFile weights(gguf);
    if (!weights.open(QIODevice::ReadOnly))
        return std::nullopt;
    const Path folder = Paths::join(Paths::join(Paths::dataFolder(), QStringLiteral("Models")), name);
    if (!Files::makeFolder(folder) || !QFile::link(gguf, Paths::join(folder, QStringLiteral("model.gguf"))))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&weights))
        return std::nullopt;
    const QByteArray manifest =
        R"({"name":"lumo-1-mini","version":"test","files":[{"path":"model.gguf","url":"https://models.example.org/m","bytes":)" +
        QByteArray::number(weights.size()) + R"(,"sha256":")" + hash.result().toHex() + R"("}]})";
    if (!Files::writeAtomically(Paths::join(folder, QStringLiteral("manifest.json")), manifest))
        return std::nullopt;
    return folder;
}

} // namespace tolva::test
