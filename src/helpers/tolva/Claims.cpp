#include "helpers/tolva/Claims.h"

#include "agents/CaptureSeal.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/Time.h"
#include "library/Library.h"
#include "records/CaptureMeta.h"
#include "records/RecordingPackage.h"

#include <QDateTime>
#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolva::helper {
namespace {

constexpr const char* claimName = "claim.json";

/// What tells one meta.json from the next: its time, which the file system may keep only to a few milliseconds,
/// and its inode, which every atomic rewrite replaces.
std::optional<Claims::Version> versionOf(const Path& folder)
{
    struct stat st {};
    if (::stat(QFile::encodeName(CaptureMeta::path(folder)).constData(), &st) != 0)
        return std::nullopt;
    return Claims::Version{st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ino};
}

} // namespace

Claims::Claims(Path library, AgentIdentity agent, FILE* errors)
    : m_library(std::move(library)), m_agent(std::move(agent)), m_errors(errors)
{
}

bool Claims::waitsFor(const QJsonObject& meta, const QString& id)
{
    return Json::string(meta, QLatin1String("target")) == id &&
           Json::boolean(meta, CaptureMeta::Key::sessionReady) == true &&
           Json::boolean(meta, CaptureMeta::Key::held) != true &&
           Json::boolean(meta, QLatin1String("awaitingPick")) != true;
}

int Claims::deliverWaiting(const Deliver& deliver, int limit)
{
    // Most looks find nothing new: only folders whose meta.json changed since the last look are read, and only
    // they are put in order. The walk works on the folder's raw names, as it runs every second.
    DIR* dir = ::opendir(QFile::encodeName(m_library).constData());
    if (!dir)
        return 0;
    struct Changed {
        Path folder;
        Version version;
        QDateTime madeAt;
    };
    std::vector<Changed> changed;
    const QByteArray extension = QByteArray(".") + RecordingPackage::ext;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.endsWith(extension) || name.size() == extension.size())
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), (name + "/meta.json").constData(), &st, 0) != 0)
            continue;
        const Version version{st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ino};
        const Path folder = Paths::join(m_library, QFile::decodeName(name));
        if (auto it = m_judged.constFind(folder); it != m_judged.constEnd() && *it == version)
            continue;
        changed.push_back({folder, version, Library::madeAt(folder).value_or(QDateTime())});
    }
    ::closedir(dir);
    // Oldest first, in the library's order.
    std::stable_sort(changed.begin(), changed.end(),
                     [](const Changed& a, const Changed& b) { return a.madeAt < b.madeAt; });

    int handed = 0;
    for (const auto& [folder, version, madeAt] : changed) {
        auto meta = Json::readObject(CaptureMeta::path(folder));
        // A meta.json caught while another program rewrites it is judged again on the next look.
        if (!meta)
            continue;
        if (!waitsFor(*meta, m_agent.id) || Files::exists(Paths::join(folder, QLatin1String(claimName)))) {
            m_judged.insert(folder, version);
            continue;
        }
        // Only what Tolva itself handed to this agent is taken, and what is printed is what its mark covers. The
        // mark follows meta.json by a moment, so a folder without one is judged again on the next look.
        const auto words = CaptureSeal::handedTo(folder, m_agent.id);
        if (!words)
            continue;
        const Turn turn = handOver(folder, version, *words, deliver);
        if (turn == Turn::lost)
            break;
        if (turn == Turn::handed && ++handed == limit)
            break;
    }
    return handed;
}

Claims::Turn Claims::handOver(const Path& folder, const Version& version, const HandedWords& handed,
                              const Deliver& deliver)
{
    // The folder is held while it is handed over, so that another helper of this agent passes it by; the lock
    // ends with the descriptor, also when the helper is killed.
    const int held = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (held < 0)
        return Turn::passed;
    const auto release = qScopeGuard([held] { ::close(held); });
    if (::flock(held, LOCK_EX | LOCK_NB) != 0)
        return Turn::passed;
    if (Files::exists(Paths::join(folder, QLatin1String(claimName))) || versionOf(folder) != version)
        return Turn::passed;
    // The claim follows the print: a capture whose report never reached the agent stays waiting.
    if (!deliver(folder, handed))
        return Turn::lost;
    m_judged.insert(folder, version);
    if (claim(folder) != Outcome::claimed)
        return Turn::handed;
    // Sending a capture again removes its claim before meta.json names the new target. A claim made in that
    // moment, on the old meta.json, is withdrawn and the folder judged afresh.
    if (versionOf(folder) != version) {
        (void)Files::remove(Paths::join(folder, QLatin1String(claimName)));
        m_judged.remove(folder);
    }
    return Turn::handed;
}

Claims::Outcome Claims::claim(const Path& folder)
{
    const Path path = Paths::join(folder, QLatin1String(claimName));
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes the creation the claim itself: of two helpers, the second finds the file there.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Files::privateFile);
    if (fd < 0) {
        if (errno == EEXIST)
            return Outcome::taken;
        std::fprintf(m_errors, "tolva: could not claim %s: %s\n", qPrintable(folder), std::strerror(errno));
        return Outcome::failed;
    }
    const QJsonObject record{{QStringLiteral("at"), Time::toSeconds(QDateTime::currentDateTimeUtc())},
                             {QStringLiteral("host"), m_agent.host},
                             {QStringLiteral("id"), m_agent.id},
                             {QStringLiteral("label"), m_agent.label},
                             {QStringLiteral("pid"), static_cast<qint64>(::getpid())}};
    if (auto bytes = Json::write(record, Json::Form::compact)) {
        const QByteArray& data = *bytes;
        qsizetype done = 0;
        while (done < data.size()) {
            const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break; // the claim stands by the file's existence; its content is only for people
            done += n;
        }
    }
    ::close(fd);
    return Outcome::claimed;
}

} // namespace tolva::helper
