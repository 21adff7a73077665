#include "support/TempDir.h"

#include "base/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolva::test {

TempDir::TempDir()
{
    QTemporaryDir dir(Paths::join(Paths::tempDir(), QStringLiteral("tolva-test-XXXXXX")));
    dir.setAutoRemove(false);
    m_path = QFileInfo(dir.path()).canonicalFilePath();
}

TempDir::~TempDir() { QDir(m_path).removeRecursively(); }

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

QByteArray TempDir::read(const QString& name) const
{
    auto bytes = Files::read(file(name));
    return bytes ? *bytes : QByteArray();
}

} // namespace tolva::test
