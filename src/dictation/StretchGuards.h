#pragma once

#include "base/Lifetime.h"
#include "dictation/CaptureFlow.h"
#include "dictation/Deadlines.h"

#include <functional>
#include <memory>
#include <optional>

namespace tolva {

/// The guards of one stretch: the no-sound watch until the first sample, then, four times a second, the
/// checks for a stray take and for a forgotten one. It keeps what they judge by: when the first sample came,
/// voice, pen strokes, the last activity. A guard that has been stopped, or let go of, acts no more.
class StretchGuards {
public:
    /// How the guards reach the controller; main thread.
    struct Hooks {
        std::function<bool()> starting;  ///< the stretch's session does not run yet
        std::function<bool()> recording; ///< the stretch records and no stop is pending
        std::function<void(CaptureFlow::Stop)> stop;
        /// Asks the audio side whether voice was heard; the answer comes back on the main thread.
        std::function<void(std::function<void(bool voiced)>)> askVoiced;
        /// Asks the audio side how many samples arrived; the answer comes back on the main thread.
        std::function<void(std::function<void(int64_t samples)>)> askSamples;
        std::function<void()> noSound;
    };

    StretchGuards(Clock& clock, Executor main, int part, Hooks hooks);

    /// Arms the no-sound deadline: a shorter one once the session runs. A newer watch makes older ones void.
    void watchForSound(bool running);
    /// The first sample arrived: the sound watch is over and the guard starts.
    void firstSample();
    void heard();
    void inked();
    void listening() { m_listening = true; }
    /// The stretch stopped: nothing more is judged.
    void stop() { m_stopped = true; }

    [[nodiscard]] bool voice() const { return m_voice; }
    [[nodiscard]] int ink() const { return m_ink; }

private:
    void tick();
    void strayConfirmed(bool voiced);
    [[nodiscard]] bool silent(int watch) const;
    [[nodiscard]] bool stray() const;

    Clock& m_clock;
    Deadlines m_deadlines;
    int m_part;
    Hooks m_hooks;
    std::optional<double> m_firstSampleAt;
    std::optional<double> m_lastActivity;
    bool m_voice = false;
    bool m_listening = false;
    bool m_strayCheck = false;
    bool m_stopped = false;
    int m_ink = 0;
    int m_watch = 0;
    Lifetime m_life;
};

} // namespace tolva
