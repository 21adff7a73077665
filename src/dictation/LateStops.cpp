/*
 * Finishes takes whose stretch closes or lands only after its stop was given up. giveUp records
 * the stretch number, and the first closed or landed call for it removes that entry, so a repeated
 * call finds none. A stretch that continued a paused take is handed to PausedTake; otherwise its
 * folder is finalized on the background executor, where the result is only logged.
 */
#include "dictation/LateStops.h"

#include "base/Log.h"
#include "dictation/Finalizer.h"
#include "dictation/PausedTake.h"
#include "dictation/TakeMeta.h"
#include "dictation/TakeNotes.h"

namespace tolva {

using namespace TakeNotes;

LateStops::LateStops(Ports ports) : m_ports(std::move(ports)) {}

// The outer optional is empty when no given-up stop is on record for this stretch; the inner one
// is empty when there is one but the stretch continued no paused take. Callers must test the two
// apart.
std::optional<std::optional<Stretches>> LateStops::take(int stretch)
{
    auto entry = m_stops.find(stretch);
    if (entry == m_stops.end())
        return std::nullopt;
    std::optional<Stretches> held = std::move(entry->second);
    m_stops.erase(entry);
    return held;
}

void LateStops::closed(const Closed& closed)
{
    const auto entry = take(closed.stretch);
    if (!entry)
        return;
    const std::optional<Stretches>& held = *entry;
    const bool failedFile = closed.failed || (!closed.drop && !closed.dir);
    const QString what = closed.drop  ? QStringLiteral("nothing kept")
                         : failedFile ? QStringLiteral("not saved")
                                      : QStringLiteral("kept");
    Log::write(QStringLiteral("dictation: capture %1 stretch %2 came back after its stop was given up (%3)")
                   .arg(closed.id.description())
                   .arg(closed.part)
                   .arg(what));
    if (closed.live)
        closed.live->cancel();
    if (held) {
        m_ports.paused->finish(*held, QStringLiteral("late"), std::nullopt);
        return;
    }
    // Past this check the folder exists and is to be kept, so failedFile can only come from
    // closed.failed.
    if (!closed.dir || closed.drop)
        return;
    if (failedFile) {
        finishBehind(*closed.dir, QStringLiteral("late, not saved"), closed.settings);
        return;
    }
    // The closing stamps are attempted on the file executor before finalizing is queued, because
    // the finalizer works from the same folder. The job carries its own copy of the ports.
    m_ports.file(m_life.guard([ports = m_ports, closed, dir = *closed.dir] {
        (void)TakeMeta::write(dir, TakeMeta::closedStamps(closed.duration, closed.zeroHost));
        finishBehind(ports, dir, QStringLiteral("late"), closed.settings);
    }));
}

void LateStops::landed(int stretch, const std::optional<Path>& dir, const TakeSettings& settings,
                       const std::optional<ClosedStretch>& closing)
{
    // Unlike closed, this also finishes a stretch that has no entry, as long as it has a folder.
    const auto entry = take(stretch);
    if (entry && *entry)
        m_ports.paused->finish(**entry, QStringLiteral("late"), std::nullopt);
    else if (dir)
        finishBehind(*dir, QStringLiteral("late"), settings, closing);
}

void LateStops::finishBehind(const Ports& ports, const Path& dir, const QString& why, const TakeSettings& settings,
                             const std::optional<ClosedStretch>& closing)
{
    ports.background([finalizer = ports.finalizer, dir, why, settings, closing] {
        FinalizeInput input;
        input.closing = closing;
        input.settings = settings;
        const FinalizeResult result = finalizer->finalize(dir, input);
        Log::write(QStringLiteral("dictation: %1 finished behind (%2; ready=%3 transcribed=%4)")
                       .arg(nameOf(dir), why, boolText(result.ready), boolText(result.transcribed)));
    });
}

} // namespace tolva
