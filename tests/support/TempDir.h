#pragma once

#include "base/Paths.h"

#include <QByteArray>

namespace tolva::test {

/// A fresh folder for one test, removed with everything in it afterwards.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    [[nodiscard]] const Path& path() const { return m_path; }
    [[nodiscard]] Path file(const QString& name) const { return Paths::join(m_path, name); }
    /// Writes `bytes` to `name` inside the folder, making its parents; the test fails when it cannot.
    Path write(const QString& name, QByteArrayView bytes) const;
    Path makeFolder(const QString& name) const;
    [[nodiscard]] QByteArray read(const QString& name) const;

private:
    Path m_path;
};

} // namespace tolva::test
