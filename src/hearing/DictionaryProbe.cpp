/*
 * Runs background sweeps that bring the stored spelling rules in line with the word list. A kick,
 * from a list change, the start timer or the engine watch, puts a run on the worker queue, or
 * flags the current run to go round again. Each sweep drops rules of words that are gone, picks
 * the words whose rules are missing or outdated, then speaks and transcribes them one by one,
 * storing each result before the next. Questions about quiet go to the main thread and are given
 * up when stopping. All of this shares one process-wide state, whose hooks must be set by start
 * before a kick has any effect.
 */
#include "hearing/DictionaryProbe.h"

#include "base/Log.h"
#include "base/SerialQueue.h"
#include "dictionary/DictionaryEvents.h"
#include "dictionary/Lexicon.h"
#include "dictionary/WordList.h"
#include "dictionary/WordRules.h"
#include "hearing/FliteVoice.h"
#include "hearing/WordHearing.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSet>
#include <QTimer>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

namespace tolva {
namespace {

// The mutex covers started and running and the one write of hooks, which stay unchanged afterwards
// and are then read without it. The atomics are read in the middle of a sweep, where the lock is
// not held.
struct State {
    std::mutex mutex;
    bool started = false;
    DictionaryProbe::Hooks hooks;
    // The worker's run state: one run of sweeps at a time, and one more when asked during it.
    bool running = false;
    std::atomic<bool> again{false};
    std::atomic<bool> stopping{false};
    // Words wait for a speech engine (its model is still being fetched): the main thread looks for one.
    std::atomic<bool> wantsEngine{false};
    bool watchingForEngine = false; // main thread only
    // Touched only on the worker queue.
    QSet<QString> failed;
    QSet<QString> retried;
};

State& state()
{
    static State s;
    return s;
}

SerialQueue& worker() { return SerialQueue::named(".dictionary"); }

// The spelling is part of the key, so a word edited under the same id gets a new key and leaves
// its earlier failure or retry behind.
QString keyOf(const WordList::Word& w) { return w.id + QLatin1Char('\n') + w.word; }

QString quoted(const QString& word) { return QLatin1Char('"') + word + QLatin1Char('"'); }

// Runs `body` on the main thread and waits for it; nothing when the prober stops first.
template <class T> std::optional<T> onMain(const std::function<T()>& body)
{
    // Queuing the task and waiting for it here would block the very thread that has to run it.
    if (isMainThread())
        return body();
    // Shared with the queued task, which may still run and set the value after the waiter has
    // given up and returned.
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    runOnMain([promise, body] { promise->set_value(body()); });
    while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        if (state().stopping)
            return std::nullopt;
    return future.get();
}

// Busy by default, so a question that got no answer never passes for a quiet moment.
struct Quiet {
    bool busy = true;
    Path library;
};

Quiet readQuiet(const DictionaryProbe::Hooks& hooks)
{
    // Copied into the main thread's task: a wait that is given up must leave it nothing dangling.
    const auto busy = hooks.busy;
    const auto library = hooks.library;
    return onMain<Quiet>([busy, library] {
               Quiet q;
               q.busy = busy && busy();
               q.library = library ? library() : Path();
               return q;
           })
        .value_or(Quiet{});
}

// Formats one kind of variant for the log: a variant heard as "tolver" 3 times whose reason starts
// with "promoted" gives "tolver (3, promoted)".
QString listOf(const std::vector<WordRules::Variant>& variants, QLatin1StringView kind)
{
    QStringList items;
    for (const WordRules::Variant& v : variants) {
        if (v.kind != kind)
            continue;
        items.append(v.heard + QStringLiteral(" (") + QString::number(v.count) +
                     (v.why.startsWith(QLatin1StringView("promoted")) ? QStringLiteral(", promoted") : QString()) +
                     QLatin1Char(')'));
    }
    return items.isEmpty() ? QStringLiteral("none") : items.join(QStringLiteral(", "));
}

void hearOne(const WordList::Word& word, ClipTranscriber& engine, ClipVoice& voice, const QString& locale,
             const Lexicon& lexicon)
{
    const DictionaryProbe::Hooks& hooks = state().hooks;
    const int clipCount = static_cast<int>(WordHearing::clips().size());
    Log::write(QStringLiteral("dictionary: hearing %1 (%2 clips, %3, %4)")
                   .arg(quoted(word.word))
                   .arg(clipCount)
                   .arg(engine.engineName(), locale));
    QElapsedTimer clock;
    clock.start();
    qint64 waited = 0;
    // Reads the list anew each time, since the word may be removed or respelled while its clips
    // are being heard.
    const auto unchanged = [&word] {
        const auto words = WordList::load();
        return std::any_of(words.begin(), words.end(),
                           [&](const WordList::Word& w) { return w.id == word.id && w.word == word.word; });
    };
    // Blocks the worker until nothing is busy and no take is in flight, then tells whether hearing
    // may go on: false when stopping or when the word has changed meanwhile.
    const auto proceed = [&]() -> bool {
        QElapsedTimer wait;
        wait.start();
        while (true) {
            if (state().stopping)
                return false;
            const Quiet q = readQuiet(hooks);
            if (!q.busy &&
                !(!q.library.isEmpty() && WordHearing::takeInFlight(q.library, QDateTime::currentDateTimeUtc())))
                break;
            std::this_thread::sleep_for(hooks.pollInterval);
        }
        // Time spent waiting for quiet is taken off the logged duration: 9000 ms on the clock with
        // 4000 ms waited is logged as 5.0 s.
        waited += wait.elapsed();
        return unchanged();
    };
    const auto heard = WordHearing::hear(word.word, engine, voice, locale, proceed);
    const double seconds = static_cast<double>(clock.elapsed() - waited) / 1000.0;
    if (state().stopping)
        return;
    // Not counted as a failure: setting again ends this sweep and starts another, which works from
    // the list as it now stands.
    if (!heard || !unchanged()) {
        Log::write(QStringLiteral("dictionary: stopped hearing %1: it changed").arg(quoted(word.word)));
        state().again = true;
        return;
    }
    if (heard->isEmpty()) {
        state().failed.insert(keyOf(word));
        Log::write(
            QStringLiteral("dictionary: could not hear %1: no clip was spoken and transcribed").arg(quoted(word.word)));
        return;
    }
    WordRules::Entry made =
        WordHearing::entry(word.word, *heard, engine.engineName(), locale, lexicon, QDateTime::currentDateTimeUtc());
    // What was learned is taken from the entry as it stands at the time of writing, and kept only
    // while the spelling is the same; everything else is replaced by the new result.
    auto status = WordRules::update([&](WordRules::Entries& entries) {
        WordRules::Entry stored = made;
        if (auto it = entries.find(word.id); it != entries.end() && it->second.spelling == word.word &&
                                             it->second.learned && !it->second.learned->empty())
            stored.learned = it->second.learned;
        entries[word.id] = std::move(stored);
    });
    // The word is not marked as failed, so it is still due in the next sweep.
    if (!status) {
        Log::write(QStringLiteral("dictionary: could not write the rules of %1: %2")
                       .arg(quoted(word.word), status.error().message));
        return;
    }
    Log::write(QStringLiteral("dictionary: heard %1 in %2 s, %3 of %4 clips right; safe: %5; ambiguous: %6")
                   .arg(quoted(word.word), QString::number(seconds, 'f', 1))
                   .arg(made.heardRight)
                   .arg(heard->size())
                   .arg(listOf(made.variants, QLatin1StringView("safe")),
                        listOf(made.variants, QLatin1StringView("ambiguous"))));
}

void sweep()
{
    State& s = state();
    const DictionaryProbe::Hooks& hooks = s.hooks;
    // An unreadable list is not an empty one: nothing is dropped until it reads again.
    const auto readable = WordList::loadIfReadable();
    const std::vector<WordList::Word> words = readable.value_or(std::vector<WordList::Word>{});
    QSet<QString> ids;
    for (const WordList::Word& w : words)
        ids.insert(w.id);
    if (readable) {
        QStringList stale;
        for (const auto& [id, entry] : WordRules::load().words)
            if (!ids.contains(id))
                stale.append(id);
        if (!stale.isEmpty()) {
            int dropped = 0;
            // The list is read again inside the update because a word may have come back since the
            // stale ids were gathered; if it can't be read now, nothing is erased.
            const auto status = WordRules::update([&](WordRules::Entries& entries) {
                const auto fresh = WordList::loadIfReadable();
                if (!fresh)
                    return;
                QSet<QString> present;
                for (const WordList::Word& w : *fresh)
                    present.insert(w.id);
                for (const QString& id : stale)
                    if (!present.contains(id) && entries.erase(id) > 0)
                        ++dropped;
            });
            if (status && dropped > 0)
                Log::write(QStringLiteral("dictionary: dropped the rules of %1 word%2 no longer in the list")
                               .arg(dropped)
                               .arg(dropped == 1 ? QString() : QStringLiteral("s")));
        }
    }

    const std::shared_ptr<ClipTranscriber> engine = hooks.transcriber ? hooks.transcriber() : nullptr;
    if (!engine) {
        // The exchange logs the message once per wait, not once per sweep. With an empty list the
        // flag stays unset, so no watch for an engine begins.
        if (!words.empty() && !s.wantsEngine.exchange(true))
            Log::write(QStringLiteral("dictionary: no speech model yet; the words are heard once it is ready"));
        return;
    }
    s.wantsEngine = false;
    const QString locale = hooks.locale ? hooks.locale(engine->supportedLocales()) : QStringLiteral("en_US");
    // Cuts the locale down to its language with either separator: "en_US" and "en-GB" both give
    // "en".
    const QString language = locale.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
    if (language != QLatin1StringView("en"))
        return;

    const WordRules::Rules rules = WordRules::load();
    const int clipCount = static_cast<int>(WordHearing::clips().size());
    std::vector<WordList::Word> due;
    // Goes from the end of the list to its start, so the last entries are heard first.
    for (auto it = words.rbegin(); it != words.rend(); ++it) {
        const QString key = keyOf(*it);
        if (s.failed.contains(key))
            continue;
        const auto found = rules.words.find(it->id);
        // Rules count as current when spelling, engine and locale match and at least half the
        // clips were heard: of 8 clips, 4 are enough and 3 are not. After one retry in this
        // process a lower count is accepted too.
        const bool current = found != rules.words.end() && found->second.spelling == it->word &&
                             found->second.engine == engine->engineName() && found->second.locale == locale &&
                             (found->second.clips * 2 >= clipCount || s.retried.contains(key));
        if (!current)
            due.push_back(*it);
    }
    if (due.empty())
        return;
    const Lexicon lexicon;
    std::shared_ptr<ClipVoice> voice = hooks.voice ? hooks.voice : std::make_shared<FliteVoice>();
    for (const WordList::Word& word : due) {
        const auto found = rules.words.find(word.id);
        if (found != rules.words.end() && found->second.spelling == word.word &&
            found->second.engine == engine->engineName() && found->second.locale == locale) {
            // Only a low clip count can make matching rules due, so this is the one retry; without
            // the mark such a word would be heard again in every sweep.
            s.retried.insert(keyOf(word));
            Log::write(QStringLiteral("dictionary: hearing %1 again: its rules came from %2 of %3 clips")
                           .arg(quoted(word.word))
                           .arg(found->second.clips)
                           .arg(clipCount));
        }
        hearOne(word, *engine, *voice, locale, lexicon);
        // Leaving early loses nothing: the next sweep works out the due words afresh, and those
        // already stored now read as current.
        if (s.again || s.stopping)
            return;
    }
}

/// Looks for a speech engine every poll interval while words wait for one, and sweeps once there is one.
void watchForEngine()
{
    State& s = state();
    if (s.watchingForEngine || s.stopping || !s.wantsEngine)
        return;
    s.watchingForEngine = true;
    QTimer::singleShot(s.hooks.pollInterval, &DictionaryEvents::instance(), [] {
        State& s = state();
        // Cleared before the watch is set again below, which would otherwise return at once and
        // end the polling.
        s.watchingForEngine = false;
        if (s.stopping || !s.wantsEngine)
            return;
        if (s.hooks.transcriber && s.hooks.transcriber())
            DictionaryProbe::kick();
        else
            watchForEngine();
    });
}

void runSweeps()
{
    State& s = state();
    while (true) {
        // Cleared before the sweep rather than after it, so a kick that arrives during the sweep
        // is kept.
        s.again = false;
        sweep();
        // Checking again and clearing running under one lock leaves no gap: a kick either sets
        // again in time to be seen here, or finds running false and queues a new run.
        std::lock_guard lock(s.mutex);
        if (!s.again || s.stopping) {
            s.running = false;
            if (s.wantsEngine)
                runOnMain(watchForEngine);
            return;
        }
    }
}

} // namespace

void DictionaryProbe::start(Hooks hooks)
{
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (s.started)
            return;
        s.started = true;
        s.hooks = std::move(hooks);
    }
    QObject::connect(&DictionaryEvents::instance(), &DictionaryEvents::wordsChanged, &DictionaryEvents::instance(),
                     [](const QStringList&) { kick(); });
    const auto delay = s.hooks.firstSweepAfter;
    QTimer::singleShot(delay, &DictionaryEvents::instance(), [] { kick(); });
}

void DictionaryProbe::kick()
{
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (!s.started || s.stopping)
            return;
        // Any number of kicks during a run add up to one more sweep.
        if (s.running) {
            s.again = true;
            return;
        }
        s.running = true;
    }
    worker().async(runSweeps);
}

// Sets a flag and returns without waiting; the worker notices it at its next check, and isSweeping
// tells when the run has ended. The flag is never cleared, so later kicks do nothing.
void DictionaryProbe::stop() { state().stopping = true; }

bool DictionaryProbe::isSweeping()
{
    std::lock_guard lock(state().mutex);
    return state().running;
}

} // namespace tolva
