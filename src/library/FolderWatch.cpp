/*
 * Wraps one inotify descriptor for a single folder in a Qt object. Opening can fail, so the
 * factory does it and the object then owns the descriptor. The socket notifier triggers a drain of
 * the queue, and each drain ends in at most one signal.
 */
#include "library/FolderWatch.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace tolva {
namespace {

constexpr uint32_t watchedEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// The kernel reports IN_UNMOUNT and IN_IGNORED without their being asked for, so the watch mask
// above omits them.
constexpr uint32_t goneEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

} // namespace

FolderWatch* FolderWatch::make(const Path& folder, QObject* parent)
{
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (::inotify_add_watch(fd, QFile::encodeName(folder).constData(), watchedEvents) < 0) {
        ::close(fd);
        return nullptr;
    }
    return new FolderWatch(fd, parent);
}

FolderWatch::FolderWatch(int fd, QObject* parent)
    : QObject(parent), m_fd(fd), m_notifier(new QSocketNotifier(fd, QSocketNotifier::Read, this))
{
    connect(m_notifier, &QSocketNotifier::activated, this, &FolderWatch::readEvents);
}

FolderWatch::~FolderWatch() { ::close(m_fd); }

void FolderWatch::readEvents()
{
    alignas(inotify_event) char buffer[4096];
    bool any = false;
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got <= 0)
            break; // EAGAIN: everything queued has been read
        any = true;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & goneEvents)
                m_gone = true;
            // Records vary in length: a header followed by a 16-byte name field advances by
            // sizeof(inotify_event) + 16.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    // A moved folder would still report events from its new place.
    if (m_gone)
        m_notifier->setEnabled(false);
    if (any)
        Q_EMIT changed(m_gone);
}

} // namespace tolva
