#pragma once

#include "base/Lifetime.h"
#include "dictation/Deadlines.h"
#include "dictation/DictationTypes.h"
#include "records/TakePause.h"

#include <functional>
#include <memory>
#include <optional>

namespace tolva {

class Cleaner;
class FileWords;
class Finalizer;

/// The take that waits on its pause chooser: its stretches so far, each one transcribed off the main thread
/// after the one before it, the wait for the first words, and the finishing of the whole take once it is
/// ended or let go of. It never changes the phase; the controller does, around it. Main thread.
class PausedTake {
public:
    using ID = CaptureFlow::ID;
    struct Ports {
        FileWords* words = nullptr;
        Executor main;
        Executor background; ///< transcribing and finalizing
        std::shared_ptr<const Finalizer> finalizer;
    };

    PausedTake(Ports ports, Deadlines& deadlines);
    PausedTake(const PausedTake&) = delete;
    PausedTake& operator=(const PausedTake&) = delete;

    [[nodiscard]] const std::optional<Stretches>& held() const { return m_take; }
    [[nodiscard]] bool holds(ID id) const { return m_take && m_take->id == id; }
    /// Seconds recorded in the take's stretches so far; 0 when none is paused.
    [[nodiscard]] double before() const { return m_take ? m_take->before() : 0; }

    /// Adds a closed stretch, with what was read at its stop; its words are heard after those before it.
    const Stretches& add(const Closed& closed, const AtStop& at, const std::optional<QString>& check, bool forgotten);
    /// Once more paused by the person's choice, not forgotten.
    void remembered();
    /// Takes the record away: nothing is paused from here on.
    [[nodiscard]] std::optional<Stretches> take();
    void clear();

    /// Waits up to `CaptureFlow::wordsWithin` seconds for the words of the stretches so far; `in` runs on the
    /// main thread as soon as they are in, and again, timed out, at the end of the wait.
    void awaitWords(int stretch, std::function<void(const std::optional<StretchWords>&, bool timedOut)> in);
    [[nodiscard]] bool awaits(int stretch) const { return m_wordsFor == stretch; }
    void stopAwaiting() { m_wordsFor.reset(); }

    /// Finalizes `record` once its stretch words are in, with the plan `shaper` has then, when one is given;
    /// `done` runs on the background executor.
    void finalize(const Stretches& record, FinalizeInput input, Shaper* shaper,
                  std::function<void(const FinalizeResult&)> done) const;
    /// Finishes a take let go of while paused, behind: it is logged, and nothing waits for it.
    void finish(const Stretches& record, const QString& why, const std::optional<ShapingPlan>& plan,
                const std::optional<VoiceRoute::Context>& voice = std::nullopt) const;

    /// The first stretch's transcript, cleaned for a spoken route; none when it was not transcribed.
    struct FirstWords {
        Transcript transcript;
        QString cleaned;
    };
    [[nodiscard]] static std::optional<FirstWords> firstWords(const StretchWords& words, Cleaner* cleaner);

    /// What ending a paused take with a choice does once the whole take is heard.
    enum class Ending { copy, nothingSaid, paste, send, noLongerRouted, agentGone, none };
    /// `content`: words or marks to copy. `spoken`: a spoken send, which must still name the chosen agent
    /// (`stillNamed`) now that the whole take is heard.
    [[nodiscard]] static Ending ending(TakePause::Choice choice, bool content, bool spoken, bool stillNamed,
                                       bool agentOffered);

private:
    [[nodiscard]] Task<StretchWords> transcribing(const Path& file, const std::optional<QString>& locale,
                                                  std::optional<Task<StretchWords>> after,
                                                  std::shared_ptr<LiveSession> live,
                                                  std::optional<Task<std::optional<LiveResult>>> outcome) const;
    void afterWords(const Stretches& record, std::function<void(std::optional<StretchWords>)> fn) const;

    Ports m_ports;
    Deadlines& m_deadlines;
    std::optional<Stretches> m_take;
    std::optional<int> m_wordsFor;
    Lifetime m_life;
};

} // namespace tolva
