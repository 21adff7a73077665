#pragma once

#include "base/Paths.h"
#include "base/Result.h"

#include <QDateTime>
#include <QList>

namespace tolva {

/// The connected coding agents of the listener folder.
class AgentDirectory {
public:
    virtual ~AgentDirectory() = default;
    struct Listener {
        QString id;
        QString label;
        bool stopping = false;
    };
    /// Sorted by label.
    [[nodiscard]] virtual QList<Listener> live() = 0;
    virtual void wake(const QString& target, const Path& folder) = 0;
    /// Remembers the last hand-over to a listener.
    virtual void recordSent(const QString& id, const Path& folder, const QDateTime& at) = 0;
};

/// The ink of a take and the finishing of its marks. `hasMarks` is asked on the main thread, the rest off it,
/// possibly for several folders at once.
class InkMarks {
public:
    virtual ~InkMarks() = default;
    [[nodiscard]] virtual bool hasMarks(const Path& dir) = 0;
    /// Returns once no still of the take is pending; blocking, off the main thread.
    virtual void waitUntilIdle(const Path& dir) = 0;
    /// Builds the marks from ink.json into session.json; the number of marks.
    [[nodiscard]] virtual Result<int> apply(const Path& dir, double zeroHost, const QString& app, double duration,
                                            const QString& startedAt) = 0;
    /// Completes the marks of session.json (stills, text under each mark, words bound to marks).
    virtual bool finishSession(const Path& dir) = 0;
    /// Writes index.html.
    virtual bool writePage(const Path& dir) = 0;
};

/// Joining the stretch files of a paused take into its one audio file. Blocking; off the main thread.
class StretchJoiner {
public:
    virtual ~StretchJoiner() = default;
    static constexpr int nothingReadable = 1; ///< the error code when no stretch could be read
    struct Joined {
        QStringList parts;
        std::vector<double> starts;
        double duration = 0;
        QStringList setAside;
    };
    /// None when there was nothing to join. `beforeCommit` runs once the joined audio has taken the final name,
    /// before the parts are removed: a join that failed is never stamped.
    [[nodiscard]] virtual Result<std::optional<Joined>>
    joinStretches(const Path& dir, const QString& audio, const std::function<void(const Joined&)>& beforeCommit) = 0;
};

} // namespace tolva
