/*
 * Gives a test its own folder under a unique name, resolves relative names inside it, and deletes
 * the whole tree when the object goes.
 */
#include "support/TempDir.h"

#include "base/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace tolva::test {

TempDir::TempDir()
{
    QTemporaryDir dir(Paths::join(Paths::tempDir(), QStringLiteral("tolva-test-XXXXXX")));
    // The local object would otherwise delete the folder as the constructor returns; the
    // destructor does it instead.
    dir.setAutoRemove(false);
    // Without a folder the path would be empty, and removing "" afterwards would remove the working directory.
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder in %s: %s\n", qPrintable(Paths::tempDir()),
                     qPrintable(dir.errorString()));
        std::abort();
    }
    m_path = QFileInfo(dir.path()).canonicalFilePath();
}

TempDir::~TempDir()
{
    if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
}

// A failed step marks the test as failed but does not stop it, and the path is returned even then.
Path TempDir::write(const QString& name, QByteArrayView bytes) const
{
    const Path path = file(name);
    EXPECT_TRUE(Files::makeFolder(Paths::parent(path)).has_value());
    EXPECT_TRUE(Files::writeAtomically(path, bytes).has_value()) << path.toStdString();
    return path;
}

Path TempDir::makeFolder(const QString& name) const
{
    const Path path = file(name);
    EXPECT_TRUE(Files::makeFolder(path).has_value()) << path.toStdString();
    return path;
}

// A file that cannot be read gives the same empty bytes as an empty file.
QByteArray TempDir::read(const QString& name) const
{
    auto bytes = Files::read(file(name));
    return bytes ? *bytes : QByteArray();
}

} // namespace tolva::test
