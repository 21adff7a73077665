/*
 * Answers questions about the running program from two sources: the version, build and release
 * kind are fixed by macros at compile time, while folders are worked out at run time.
 */
#include "base/AppInfo.h"

#include "BuildNumber.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef TOLVA_VERSION
#define TOLVA_VERSION "0.0.0"
#endif
#ifndef TOLVA_RELEASE_BUILD
#define TOLVA_RELEASE_BUILD 0
#endif

namespace tolva::AppInfo {

QString version() { return QStringLiteral(TOLVA_VERSION); }

QString build()
{
    const QString build = QStringLiteral(TOLVA_BUILD);
    return build.isEmpty() ? QStringLiteral("?") : build;
}

bool isRelease() { return TOLVA_RELEASE_BUILD != 0; }

QString binDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before a QCoreApplication exists the kernel's link is resolved instead: /opt/t/tolva-app
    // gives /opt/t.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

QString helperPath(const QString& name) { return QDir(binDir()).filePath(name); }

QString appAndVersion() { return QStringLiteral("Tolva ") + version(); }

} // namespace tolva::AppInfo
