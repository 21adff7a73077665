/*
 * Holds the record of one paused take and turns its closed stretches into words. Each add() hangs
 * the new stretch's transcription on the task of the one before, so one map of words, keyed by
 * stretch file name, passes down the chain and the newest task carries what was heard so far.
 * awaitWords(), finalize() and finish() hang their work on that task, or go on without words when
 * the record has none. finalize() and finish() use the record they are given, so they still work
 * after take() or clear() has emptied the holder.
 */
#include "dictation/PausedTake.h"

#include "base/Log.h"
#include "dictation/Cleaner.h"
#include "dictation/Finalizer.h"
#include "dictation/TakeNotes.h"
#include "dictation/WordChooser.h"

namespace tolva {

using namespace TakeNotes;

PausedTake::PausedTake(Ports ports, Deadlines& deadlines) : m_ports(std::move(ports)), m_deadlines(deadlines) {}

const Stretches& PausedTake::add(const Closed& closed, const AtStop& at, const std::optional<QString>& check,
                                 bool forgotten)
{
    // The first stretch makes the record; later ones keep its id, folder and `zeroHost` and
    // replace what was read at the newest stop. `closed.dir` must be set, as it is dereferenced
    // either way.
    Stretches record = m_take.value_or(Stretches{.id = closed.id, .dir = *closed.dir, .zeroHost = closed.zeroHost});
    record.durations.push_back(closed.length);
    const Path file = Paths::join(*closed.dir, TakePause::partName(closed.part));
    record.words = transcribing(file, closed.settings.locale, record.words, closed.live, closed.liveOutcome);
    record.live = closed.live;
    record.field = at.field;
    record.settings = closed.settings;
    record.check = check;
    record.forgotten = forgotten;
    record.own = at.own;
    m_take = std::move(record);
    return *m_take;
}

void PausedTake::remembered()
{
    if (m_take)
        m_take->forgotten = false;
}

std::optional<Stretches> PausedTake::take()
{
    std::optional<Stretches> record = std::move(m_take);
    // A moved-from optional still counts as filled, so without the reset holds() could go on
    // saying yes.
    m_take.reset();
    return record;
}

void PausedTake::clear() { m_take.reset(); }

Task<StretchWords> PausedTake::transcribing(const Path& file, const std::optional<QString>& locale,
                                            std::optional<Task<StretchWords>> after, std::shared_ptr<LiveSession> live,
                                            std::optional<Task<std::optional<LiveResult>>> outcome) const
{
    Promise<StretchWords> promise;
    FileWords* engine = m_ports.words;
    auto link = [promise, file, locale, engine, live, outcome](StretchWords words) {
        const QString name = Paths::lastComponent(file);
        if (!engine) {
            // With no engine the live session is let go of and the words so far pass on unchanged.
            // A failed stretch likewise adds no entry, yet the promise is resolved, or the
            // stretches after it would wait forever.
            if (live)
                live->cancel();
        } else if (auto heard = WordChooser::heard(file, *engine, locale, live, outcome); heard) {
            Log::write(QStringLiteral("dictation: stretch %1 transcribed (%2 words%3)")
                           .arg(name)
                           .arg(heard->transcript.words.size())
                           .arg(heard->live ? QStringLiteral(", live") : QString()));
            words[name] = heard->transcript;
        } else {
            Log::write(QStringLiteral("dictation: stretch %1 not transcribed: %2").arg(name, heard.error().message));
        }
        promise.resolve(std::move(words));
    };
    // One stretch at a time, in stretch order: each link starts when the one before it is done.
    Executor background = m_ports.background;
    if (after)
        after->then(background, link);
    else
        background([link] { link({}); });
    return promise.task();
}

void PausedTake::awaitWords(int stretch, std::function<void(const std::optional<StretchWords>&, bool timedOut)> in)
{
    // `in` can be called twice, and neither call looks at `m_wordsFor`; a caller can tell a late
    // answer by awaits() once it has called stopAwaiting().
    m_wordsFor = stretch;
    if (m_take && m_take->words)
        m_take->words->then(m_ports.main, m_life.guard([in](const StretchWords& texts) { in(texts, false); }));
    else
        m_ports.main(m_life.guard([in] { in(std::nullopt, false); }));
    m_deadlines.after(CaptureFlow::wordsWithin, m_life.guard([in] { in(std::nullopt, true); }));
}

void PausedTake::afterWords(const Stretches& record, std::function<void(std::optional<StretchWords>)> fn) const
{
    if (record.words)
        record.words->then(m_ports.background, [fn](const StretchWords& words) { fn(words); });
    else
        m_ports.background([fn] { fn(std::nullopt); });
}

void PausedTake::finalize(const Stretches& record, FinalizeInput input, Shaper* shaper,
                          std::function<void(const FinalizeResult&)> done) const
{
    // The closure holds what it needs and not `this`; `shaper` is a bare pointer and must outlive
    // the wait.
    afterWords(record, [finalizer = m_ports.finalizer, dir = record.dir, input = std::move(input), shaper,
                        done = std::move(done)](std::optional<StretchWords> words) mutable {
        input.stretchWords = std::move(words);
        // Asked only once the words are in, so the plan is the one in force then; it replaces
        // `input.shape`. finish() passes no shaper, and its own plan stays.
        if (shaper)
            input.shape = shaper->plan();
        done(finalizer->finalize(dir, input));
    });
}

void PausedTake::finish(const Stretches& record, const QString& why, const std::optional<ShapingPlan>& plan,
                        const std::optional<VoiceRoute::Context>& voice) const
{
    FinalizeInput input;
    input.shape = plan;
    input.voice = voice;
    input.app = record.field.app();
    input.settings = record.settings;
    finalize(record, std::move(input), nullptr, [dir = record.dir, why](const FinalizeResult& result) {
        Log::write(QStringLiteral("dictation: held %1 finished (%2; ready=%3 transcribed=%4)")
                       .arg(nameOf(dir), why, boolText(result.ready), boolText(result.transcribed)));
    });
}

std::optional<PausedTake::FirstWords> PausedTake::firstWords(const StretchWords& words, Cleaner* cleaner)
{
    // A first stretch that failed has no entry in the map, even when later ones do.
    const auto first = words.find(TakePause::partName(1));
    if (first == words.end())
        return std::nullopt;
    QString cleaned = first->second.text;
    if (cleaner)
        cleaned = cleaner->traced(cleaned, first->second.locale, true).text;
    return FirstWords{first->second, cleaned};
}

PausedTake::Ending PausedTake::ending(TakePause::Choice choice, bool content, bool spoken, bool stillNamed,
                                      bool agentOffered)
{
    switch (choice) {
    case TakePause::Choice::copy: return content ? Ending::copy : Ending::nothingSaid;
    case TakePause::Choice::send:
        // Checked before the agent's presence: a spoken send that no longer names the agent ends
        // as `noLongerRouted` even when the agent is gone too.
        if (spoken && !stillNamed)
            return Ending::noLongerRouted;
        return agentOffered ? Ending::send : Ending::agentGone;
    case TakePause::Choice::paste: return Ending::paste;
    default: return Ending::none;
    }
}

} // namespace tolva
