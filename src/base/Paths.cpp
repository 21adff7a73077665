/*
 * Works out the folders and files the program uses from environment variables, and holds the text
 * operations for joining and splitting paths. The named files and folders are built on the base
 * folders, which in turn fall back to the home folder. The environment is read on each call and
 * nothing is cached. Only runtimeDir touches the disk, because it may have to make its folder.
 */
#include "base/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace tolva::Paths {
namespace {

Path fromEnvironment(const char* name, const char* fallbackInHome)
{
    const QString value = qEnvironmentVariable(name);
    // The base directory specification ignores relative values.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return join(home(), QString::fromLatin1(fallbackInHome));
}

} // namespace

Path home()
{
    // An unset variable and an empty one both read as empty, and Qt's own lookup then decides.
    const QString value = qEnvironmentVariable("HOME");
    return value.isEmpty() ? QDir::homePath() : QDir::cleanPath(value);
}

Path configHome() { return fromEnvironment("XDG_CONFIG_HOME", ".config"); }
Path stateHome() { return fromEnvironment("XDG_STATE_HOME", ".local/state"); }
Path dataHome() { return fromEnvironment("XDG_DATA_HOME", ".local/share"); }
Path cacheHome() { return fromEnvironment("XDG_CACHE_HOME", ".cache"); }

// lstat looks at the link itself, so a link to a folder fails the directory test. The mask rejects
// any right for group or others: 0700 passes, 0750 does not.
static bool isOwnPrivateFolder(const Path& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

Path runtimeDir()
{
    const QString value = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    // The temporary folder is everyone's: a folder of that name made by another account, or a link, would hand
    // them our lock and socket. It is used only when it is ours alone, else a folder in the person's cache.
    const Path shared = join(tempDir(), QStringLiteral("tolva-runtime-%1").arg(::getuid()));
    (void)::mkdir(QFile::encodeName(shared).constData(), 0700);
    // mkdir also fails when the folder is left from an earlier run, so its result is ignored and
    // this check decides.
    if (isOwnPrivateFolder(shared))
        return shared;
    // mkdir makes one level at a time, so the folders are made from the outermost inwards.
    const Path own = join(cacheFolder(), QStringLiteral("runtime"));
    (void)::mkdir(QFile::encodeName(cacheHome()).constData(), 0700);
    (void)::mkdir(QFile::encodeName(cacheFolder()).constData(), 0700);
    (void)::mkdir(QFile::encodeName(own).constData(), 0700);
    return own;
}

Path tempDir()
{
    const QString value = qEnvironmentVariable("TMPDIR");
    return value.isEmpty() ? QStringLiteral("/tmp") : QDir::cleanPath(value);
}

Path settingsFile() { return join(configHome(), QStringLiteral("Tolva/settings.json")); }
Path siblingSettingsFile() { return join(configHome(), QStringLiteral("Parlo/settings.json")); }
Path logFile() { return join(stateHome(), QStringLiteral("Tolva/Tolva.log")); }
Path dataFolder() { return join(dataHome(), QStringLiteral("Tolva")); }
Path cacheFolder() { return join(cacheHome(), QStringLiteral("app.tolva.Tolva")); }

Path join(const Path& folder, const QString& name)
{
    // An empty folder adds no slash, which would turn a relative name into an absolute path.
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

// Trailing slashes are ignored: "/a/b/" gives "b". The root keeps its single slash through the
// loop and gives an empty name.
QString lastComponent(const Path& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

// "/a/b/" gives "/a", "/a" gives "/", and a bare "a" gives ".". The root is its own parent.
Path parent(const Path& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    if (slash == 0)
        return QStringLiteral("/");
    return trimmed.left(slash);
}

} // namespace tolva::Paths
