/*
 * Runs the time checks of one stretch on deadlines and stops it through the hooks. watchForSound()
 * covers the time before the first sample; firstSample() voids that watch and starts tick(), which
 * re-arms itself for as long as the stretch records. Answers from the audio side come back later,
 * so the callbacks check the state again before acting. heard() and inked() feed the stray and
 * forgotten checks.
 */
#include "dictation/StretchGuards.h"

namespace tolva {

namespace {
constexpr double tickEvery = 0.25;
}

StretchGuards::StretchGuards(Clock& clock, Executor main, int part, Hooks hooks)
    : m_clock(clock), m_deadlines(clock, std::move(main)), m_part(part), m_hooks(std::move(hooks))
{
}

void StretchGuards::watchForSound(bool running)
{
    // The callbacks carry this number, and silent() turns down one that no longer matches, so an
    // older deadline runs out without effect.
    const int watch = ++m_watch;
    const double started = m_clock.hostTime();
    const double after = running ? CaptureFlow::noSoundAfter : CaptureFlow::noSessionAfter;
    m_deadlines.after(after, m_life.guard([this, watch, running, started] {
        if (!silent(watch))
            return;
        if (!running) {
            if (m_hooks.starting() && CaptureFlow::isNoSound(false, 0, m_clock.hostTime() - started, 0))
                m_hooks.noSound();
            return;
        }
        m_hooks.askSamples(m_life.guard([this, watch, started](int64_t samples) {
            if (silent(watch) && CaptureFlow::isNoSound(true, m_clock.hostTime() - started, 0, samples))
                m_hooks.noSound();
        }));
    }));
}

bool StretchGuards::silent(int watch) const
{
    return !m_stopped && watch == m_watch && !m_firstSampleAt && (m_hooks.starting() || m_hooks.recording());
}

void StretchGuards::firstSample()
{
    if (m_firstSampleAt)
        return;
    m_firstSampleAt = m_clock.hostTime();
    m_deadlines.after(tickEvery, m_life.guard([this] { tick(); }));
}

void StretchGuards::heard()
{
    m_voice = true;
    m_lastActivity = m_clock.hostTime();
}

void StretchGuards::inked()
{
    ++m_ink;
    m_lastActivity = m_clock.hostTime();
}

bool StretchGuards::stray() const
{
    return m_firstSampleAt && CaptureFlow::isStray(m_clock.hostTime() - *m_firstSampleAt, m_voice, m_ink, m_part == 1);
}

void StretchGuards::tick()
{
    if (m_stopped || !m_hooks.recording() || !m_firstSampleAt)
        return;
    m_deadlines.after(tickEvery, m_life.guard([this] { tick(); }));
    if (stray()) {
        // One question at a time; while the take looks stray, the forgotten check below is not
        // reached.
        if (m_strayCheck)
            return;
        m_strayCheck = true;
        m_hooks.askVoiced(m_life.guard([this](bool voiced) { strayConfirmed(voiced); }));
        return;
    }
    const double now = m_clock.hostTime();
    // Without voice or ink yet, silence counts from the first sample: a sample at 10 s and now at
    // 25 s give 15 s.
    const double sinceActivity = now - m_lastActivity.value_or(*m_firstSampleAt);
    if (auto forgotten = CaptureFlow::forgotten(sinceActivity, now - *m_firstSampleAt, m_listening))
        m_hooks.stop(*forgotten == CaptureFlow::Pause::limit ? CaptureFlow::Stop::limit : CaptureFlow::Stop::silence);
}

void StretchGuards::strayConfirmed(bool voiced)
{
    if (m_stopped || !m_hooks.recording())
        return;
    m_strayCheck = false;
    if (voiced) {
        // Voice by the audio side's account: the take is kept, and the guard does not ask again.
        m_voice = true;
        return;
    }
    // Judged again, since voice or ink may have come while the question was out.
    if (stray())
        m_hooks.stop(CaptureFlow::Stop::stray);
}

} // namespace tolva
