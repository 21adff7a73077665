#pragma once

#include "base/Lifetime.h"
#include "dictation/DictationTypes.h"

#include <map>
#include <memory>
#include <optional>

namespace tolva {

class Finalizer;
class PausedTake;

/// The stretches whose stop was given up, and the finishing of captures behind the take in front: a folder
/// that lands once nobody waits for it any more is finalized off the main thread, and nothing waits for that.
/// Main thread.
class LateStops {
public:
    struct Ports {
        Executor file;       ///< file work after a stretch closes, in order
        Executor background; ///< finalizing
        std::shared_ptr<const Finalizer> finalizer;
        const PausedTake* paused = nullptr; ///< finishes a paused take that was let go of
    };

    explicit LateStops(Ports ports);
    LateStops(const LateStops&) = delete;
    LateStops& operator=(const LateStops&) = delete;

    /// The stop of `stretch` was given up; `held` is the paused take it continued, if any.
    void giveUp(int stretch, std::optional<Stretches> held) { m_stops[stretch] = std::move(held); }
    [[nodiscard]] bool expects(int stretch) const { return m_stops.count(stretch) > 0; }
    /// A stretch whose stop was given up closed after all: its take is finished behind.
    void closed(const Closed& closed);
    /// A stretch landed after its take was let go: the paused take it continued, or else its folder, is
    /// finished behind.
    /// `closing` stamps a take's one stretch first.
    void landed(int stretch, const std::optional<Path>& dir, const TakeSettings& settings,
                const std::optional<ClosedStretch>& closing);
    /// Finishes the folder of a take that went by `settings`.
    void finishBehind(const Path& dir, const QString& why, const TakeSettings& settings,
                      const std::optional<ClosedStretch>& closing = std::nullopt) const
    {
        finishBehind(m_ports, dir, why, settings, closing);
    }

private:
    static void finishBehind(const Ports& ports, const Path& dir, const QString& why, const TakeSettings& settings,
                             const std::optional<ClosedStretch>& closing = std::nullopt);
    [[nodiscard]] std::optional<std::optional<Stretches>> take(int stretch);

    Ports m_ports;
    std::map<int, std::optional<Stretches>> m_stops;
    Lifetime m_life;
};

} // namespace tolva
