/*
 * Queues moves to the Trash and reports how they went, either in the log or through a callback.
 * Both methods hand the work to the queue executor; trash() then passes its result on to the main
 * executor.
 */
#include "dictation/TrashBin.h"

#include "base/Clock.h"
#include "base/Log.h"
#include "platform/Trash.h"

namespace tolva {
namespace {

Result<void> moveToTrash(Trash* trash, const Path& path)
{
    // A null Trash becomes an ordinary failure, so both callers report it the same way as a failed
    // move.
    if (!trash)
        return failure(Error::plain(QStringLiteral("there is no Trash")));
    return trash->moveToTrash(path);
}

} // namespace

TrashBin::TrashBin(Trash* trash, Executor queue, Executor main)
    : m_trash(trash), m_queue(std::move(queue)), m_main(std::move(main))
{
}

void TrashBin::toTrash(const Path& path, const QString& why) const
{
    // The pointer is copied so that the job does not capture `this`: the TrashBin may go before
    // the job runs, but the Trash itself must still exist then.
    Trash* trash = m_trash;
    m_queue([trash, path, why] {
        const QString name = Paths::lastComponent(path);
        if (auto moved = moveToTrash(trash, path); moved)
            Log::write(QStringLiteral("dictation: %1 to the Trash (%2)").arg(name, why));
        else
            Log::write(QStringLiteral("dictation: %1 could not go to the Trash (%2): %3")
                           .arg(name, why, moved.error().message));
    });
}

void TrashBin::trash(const Path& dir, std::function<void(std::optional<Error>, double ms)> done) const
{
    Trash* trash = m_trash;
    Executor main = m_main;
    m_queue([trash, dir, main, done = std::move(done)] {
        // The clock starts inside the job, so the time covers the move and not the wait in the
        // queue.
        const double start = monotonicSeconds();
        auto moved = moveToTrash(trash, dir);
        const double ms = (monotonicSeconds() - start) * 1000;
        std::optional<Error> error;
        if (!moved)
            error = moved.error();
        main([done, error, ms] { done(error, ms); });
    });
}

} // namespace tolva
