#pragma once

#include "base/Paths.h"

#include <QObject>

class QSocketNotifier;

namespace tolva {

/// Tells when entries appear in a folder, leave it or are renamed in it, and when the folder itself is removed
/// or moved away, after which it tells nothing more.
class FolderWatch final : public QObject {
    Q_OBJECT
public:
    /// A watch on `folder`, or nothing when it cannot be watched (it does not exist, or the system refuses).
    [[nodiscard]] static FolderWatch* make(const Path& folder, QObject* parent);
    ~FolderWatch() override;

Q_SIGNALS:
    /// Something changed; `folderGone` when the folder itself was removed or moved.
    void changed(bool folderGone);

private:
    FolderWatch(int fd, QObject* parent);
    void readEvents();

    int m_fd;
    QSocketNotifier* m_notifier;
    bool m_gone = false;
};

} // namespace tolva
