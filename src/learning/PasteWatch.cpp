/*
 * Follows a pasted text in its field and teaches the dictionary what the user's later corrections
 * show. `willPaste` and `pasted` post tasks to one worker thread; there `begin` checks the field
 * and starts a follow, and `poll` reads, feeds the watch and schedules itself anew. `finish`
 * judges the watch's reading, stores the lessons and writes the log, while switching learning off
 * drops the follow unjudged. A post counter shared under a lock tells the worker that a newer
 * paste is on its way, so that its text is not taken for an edit.
 */
#include "learning/PasteWatch.h"

#include "base/Log.h"
#include "dictionary/Lexicon.h"
#include "dictionary/WordList.h"
#include "dictionary/WordRules.h"
#include "learning/LexiconJudge.h"
#include "learning/Readback.h"
#include "platform/Desktop.h"
#include "platform/FieldTextReader.h"
#include "settings/Settings.h"

#include <QCoreApplication>

#include <atomic>

#include <chrono>
#include <condition_variable>
#include <map>
#include <thread>

using namespace Qt::StringLiterals;

namespace tolva {
namespace {

using SteadyClock = std::chrono::steady_clock;

QString readsText(int reads) { return QString::number(reads) + (reads == 1 ? u" read"_s : u" reads"_s); }

// The cast is needed because fractional seconds do not convert to the clock's whole ticks by
// themselves; 0.5 becomes 500 milliseconds.
SteadyClock::duration seconds(double s)
{
    return std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(s));
}

QString quoted(const QString& text) { return u'"' + text + u'"'; }

/// One thread that runs its tasks one at a time, each at or after its moment.
class DelayedQueue {
public:
    DelayedQueue() : m_thread([this] { loop(); }) {}
    ~DelayedQueue() { stop(); }
    /// Drops what is waiting and ends the thread once the task under way is done. Not from the queue itself.
    void stop()
    {
        {
            // The lock is released before the join below. Held any longer, it would keep `loop`
            // from taking it again after a task, and the join would never return.
            const std::lock_guard lock(m_mutex);
            m_stop = true;
            m_tasks.clear();
        }
        m_wake.notify_all();
        // Makes a second call harmless: the destructor calls `stop` again after an owner has
        // already done so.
        if (m_thread.joinable())
            m_thread.join();
    }
    // Tasks with equal moments keep the order in which they were added, as a multimap inserts
    // behind equal keys, so tasks posted with delay 0 from one thread run in that order. A task
    // may itself call this, because no lock is held while it runs.
    void after(double delay, std::function<void()> task)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_tasks.emplace(SteadyClock::now() + seconds(delay), std::move(task));
        }
        m_wake.notify_all();
    }

private:
    void loop()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            if (m_tasks.empty()) {
                // Any wake, even a spurious one, goes back to the loop's head, where `m_stop` and
                // the tasks are looked at afresh.
                m_wake.wait(lock);
                continue;
            }
            const auto next = m_tasks.begin();
            // A copy of the moment: the wait reads it again after waking, when `stop` may have cleared the tasks.
            const SteadyClock::time_point due = next->first;
            if (SteadyClock::now() < due) {
                // Also ends early when a task is added, since that one may be due before the one
                // waited for.
                m_wake.wait_until(lock, due);
                continue;
            }
            // Taken out of the map before the lock is released, because `stop` may clear the map
            // while the task runs.
            std::function<void()> task = std::move(next->second);
            m_tasks.erase(next);
            // Tasks post their successors through `after`, which takes the same mutex; running
            // them under the lock would deadlock.
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::multimap<SteadyClock::time_point, std::function<void()>> m_tasks;
    bool m_stop = false;
    // Declared last: the thread enters `loop` as soon as it is constructed, and by then the mutex,
    // the condition variable and the tasks must exist.
    std::thread m_thread;
};

} // namespace

// Shared by the caller's side and the queue. Queued tasks hold it only weakly, since the queue is
// itself a member and a strong reference in a waiting task would keep both alive.
struct PasteWatch::State : std::enable_shared_from_this<State> {
    // One paste being followed. Poll tasks carry a pointer to it and compare that with
    // `following`, so a poll left over from an ended follow does nothing.
    struct Following {
        int paste = 0;
        // The value of `posts` when the text was pasted; a higher count later means that another
        // paste has been announced.
        int post = 0;
        int32_t pid = 0;
        ElementRef focused;
        ElementRef source;
        // Read by stretches: a field too long to read whole, or one that gives no whole text.
        bool ranged = false;
        // The last whole text read, in which the watch's places stand until the follow goes on by stretches.
        QString whole;
        SteadyClock::time_point started;
        Correction::Watch watch;
        int reads = 0;
        // Failed reads in a row: a good read, or finding the user elsewhere, sets it back to 0.
        int failed = 0;
        bool tooLong = false;
        bool overtaken = false;
        // Where the user went, as the reason to log if the time runs out before they come back.
        std::optional<QString> away;
        // When a poll last saw the watch report an edit; for a while after it, polls come at the
        // `typing` interval.
        std::optional<SteadyClock::time_point> edited;
    };

    Services services;
    Timing timing;
    std::function<std::unique_ptr<Lexicon>()> makeLexicon;

    // Guards `posts`, which `willPaste` raises while the queue reads it.
    std::mutex postLock;
    int posts = 0;
    int pastes = 0; // main thread only
    // Atomic, because the queue writes it and `hasFoundPaste` reads it without a lock.
    std::atomic<bool> found = false;

    // Touched only on the queue.
    int newest = 0;
    std::shared_ptr<Following> following;
    std::unique_ptr<Lexicon> lexicon;
    SteadyClock::time_point lexiconUsed = SteadyClock::time_point::min();

    // Last, so that the thread stops before the state it uses goes.
    DelayedQueue queue;

    int currentPosts()
    {
        const std::lock_guard lock(postLock);
        return posts;
    }

    // For a paste turned away before it has a `Following`, so there is no state to reset.
    void skip(int paste, const QString& why)
    {
        Log::write(u"learning: paste="_s + QString::number(paste) + u" ended ("_s + why +
                   u"), nothing read, 0 reads"_s);
    }

    void begin(int paste, int post, const QString& delivered, const FieldTarget& field, SteadyClock::time_point started)
    {
        // Either number can be out of date: `newest` shows a later paste already registered,
        // `posts` one that is announced but has not arrived yet.
        if (paste != newest || currentPosts() != post)
            return skip(paste, u"a new paste"_s);
        if (following)
            finish(following, u"a new paste"_s);
        if (!learning())
            return skip(paste, u"switched off"_s);
        // A text of punctuation alone has no tokens, and aligning needs at least one.
        if (Correction::tokens(delivered).empty())
            return skip(paste, u"no words to follow"_s);
        const auto front = services.desktop->frontWindow();
        if (!front || front->pid <= 0)
            return skip(paste, u"no app in front"_s);
        if (front->pid == static_cast<int32_t>(QCoreApplication::applicationPid()))
            return skip(paste, u"Tolva's own window"_s);
        if (front->pid != field.pid)
            return skip(paste, u"left the app"_s);
        const auto element = services.accessibility->focusedElement(front->pid);
        if (!element)
            return skip(paste, u"no field in focus"_s);
        // Stands ahead of `textSource` and `read`, so that no text is requested from such a field.
        if (element->role == u"password text" || field.isSecure)
            return skip(paste, u"a password field"_s);
        const auto [source, via] = services.reader->textSource(element->ref);
        (void)via;
        const FieldText value = services.reader->read(source, valueLimit);
        const bool ranged = value.kind != FieldText::Kind::text;
        // Failing to get the whole text is not final. The follow is given up, with the reason of
        // the first attempt, only if stretches do not work either.
        if (ranged && !byRange(source)) {
            switch (value.kind) {
            case FieldText::Kind::tooLong: return skip(paste, u"the field is too long to follow"_s);
            case FieldText::Kind::absent: return skip(paste, u"the field has no text to read"_s);
            default: return skip(paste, u"the field could not be read"_s);
            }
        }
        // Filled by position, so the values must keep the order of the members in `Following`.
        auto f = std::make_shared<Following>(Following{paste, post, front->pid, element->ref, source, ranged, QString(),
                                                       started, Correction::Watch(delivered), 0, 0, false, false,
                                                       std::nullopt, std::nullopt});
        following = f;
        // A whole text just read is handed on, which spares the first poll a second read and the
        // focus test; a field read by stretches starts with nothing.
        poll(f, ranged ? std::nullopt : std::optional<FieldText>(value));
    }

    /// Whether the field can be read by stretches: it tells its length, and gives its first character. A rich
    /// editor's stretches hold only the object characters of its paragraphs, where the paste is never found.
    bool byRange(const ElementRef& source)
    {
        const auto count = services.reader->characters(source);
        if (!count)
            return false;
        // An empty field has no first character to test and is accepted.
        if (*count == 0)
            return true;
        const auto first = services.reader->stretch(source, 0, 1);
        return first && *first != QString(QChar::ObjectReplacementCharacter);
    }

    /// The text to feed the watch: the stretch it asks for, the field's length and the caret; nothing is a
    /// failed read.
    struct Read {
        QString text;
        qsizetype at = 0;
        qsizetype count = 0;
        std::optional<qsizetype> caret;
    };

    std::optional<Read> byStretch(const ElementRef& source, const Correction::Watch& watch)
    {
        const auto count = services.reader->characters(source);
        if (!count)
            return std::nullopt;
        std::optional<qsizetype> caret;
        // The caret is asked for only until the paste is found. Not getting it is no failed read;
        // the watch is then asked for its span without one.
        if (!watch.found())
            if (const auto at = services.reader->caretCharacter(source))
                caret = *at;
        const auto span = watch.span(*count, caret);
        if (!span)
            return std::nullopt;
        // An empty span needs no call to the reader and counts as a successful read of no text.
        const auto text = span->length == 0 ? FieldReading<QString>(QString())
                                            : services.reader->stretch(source, span->location, span->length);
        if (!text)
            return std::nullopt;
        return Read{*text, span->location, *count, caret};
    }

    // Cuts the wanted span out of a whole text, so that `feed` gets the same form as from
    // `byStretch`. Places here count UTF-16 units, not characters.
    std::optional<Read> whole(const FieldText& value, const Following& f)
    {
        const std::optional<qsizetype> caret = f.watch.found() ? std::nullopt : value.caret;
        const auto span = f.watch.span(value.text.size(), caret);
        if (!span)
            return std::nullopt;
        return Read{value.text.mid(span->location, span->length), span->location, value.text.size(), caret};
    }

    // One step of a follow. Past the first test, each path either ends the follow or schedules
    // exactly one next poll, so two chains of polls never run for the same paste.
    void poll(const std::shared_ptr<Following>& f, std::optional<FieldText> first)
    {
        if (f != following)
            return;
        if (!learning()) {
            following.reset();
            Log::write(u"learning: paste="_s + QString::number(f->paste) +
                       u" ended (switched off), nothing judged, "_s + readsText(f->reads));
            return;
        }
        // Counted from the moment `pasted` was called, so the delay before `begin` is part of
        // `findFor` and `watchFor`.
        const double elapsed = std::chrono::duration<double>(SteadyClock::now() - f->started).count();
        if (currentPosts() != f->post)
            return finish(f, u"a new paste"_s);
        const auto front = services.desktop->frontWindow();
        // Leaving the app does not end the follow, because the user may come back before
        // `watchFor` is over. Nothing is read meanwhile, and the failure count starts again.
        if (!front || front->pid != f->pid) {
            f->away = u"left the app"_s;
            f->failed = 0;
            return again(f, elapsed);
        }
        ++f->reads;
        if (!first) {
            // Three answers: nothing is a failed read, false means the user went to another field,
            // true lets the reading go on. `focused` is asked here, while the text comes from
            // `source`, which may be another element.
            const auto now = services.accessibility->hasFocus(f->focused);
            if (!now)
                return failedRead(f, elapsed);
            if (!*now) {
                f->away = u"left the field"_s;
                f->failed = 0;
                return again(f, elapsed);
            }
        }
        f->away.reset();
        std::optional<Read> read;
        if (f->ranged) {
            read = byStretch(f->source, f->watch);
        } else {
            const FieldText value = first ? *first : services.reader->read(f->source, valueLimit);
            if (value.kind == FieldText::Kind::tooLong) {
                if (!byRange(f->source))
                    return grewTooLong(f);
                // Stretches count characters where the whole text counted UTF-16 units: the watch is counted
                // again in characters, and goes on by stretches once they show what it last saw.
                Correction::Watch counted = f->watch.inCharacters(f->whole);
                read = byStretch(f->source, counted);
                // The switch to stretches is made only after a successful read that `holds`
                // confirms. If the read fails, the follow keeps its old watch and mode, and the
                // next poll can try again.
                if (read) {
                    if (!counted.holds(read->text, read->at, read->count))
                        return grewTooLong(f);
                    f->watch = std::move(counted);
                    f->ranged = true;
                    f->whole.clear();
                }
            } else if (value.kind == FieldText::Kind::text) {
                f->whole = value.text;
                read = whole(value, *f);
            }
        }
        if (!read)
            return failedRead(f, elapsed);
        // Asked a second time because a paste may have been announced during the read, and the
        // text may already contain it. Such a text is not fed to the watch, and `overtaken` makes
        // `failedRead` end the follow at once.
        if (currentPosts() != f->post) {
            f->overtaken = true;
            return failedRead(f, elapsed);
        }
        const auto status = f->watch.feed(read->text, read->at, read->count, read->caret);
        found = f->watch.found();
        using Status = Correction::Watch::Status;
        switch (status) {
        case Status::gone: return finish(f, u"the paste is gone"_s);
        // Counts towards the failures in a row, as the reset of `failed` below is not reached.
        case Status::skipped: return failedRead(f, elapsed);
        case Status::looking:
            // Until `findFor` has passed, a paste not yet seen is treated like one being followed
            // and polled again.
            if (elapsed >= timing.findFor)
                return finish(f, u"the paste did not show in the field"_s);
            [[fallthrough]];
        case Status::following:
            f->failed = 0;
            if (f->watch.edited())
                f->edited = SteadyClock::now();
            return again(f, elapsed);
        }
    }

    /// A field whose stretches do not show the text it held, such as a rich editor's, where each paragraph is an
    /// object character.
    void grewTooLong(const std::shared_ptr<Following>& f)
    {
        f->tooLong = true;
        finish(f, u"the field grew too long to follow"_s);
    }

    void failedRead(const std::shared_ptr<Following>& f, double elapsed)
    {
        if (f->overtaken)
            return finish(f, u"a new paste"_s);
        // With a limit of 3, the first two failures in a row lead to another poll and the third
        // ends the follow.
        if (++f->failed >= failuresAllowed)
            return finish(f, u"the field could not be read"_s);
        again(f, elapsed);
    }

    void again(const std::shared_ptr<Following>& f, double elapsed)
    {
        // If the user is elsewhere when the time is up, that is logged as the reason instead of
        // the time.
        if (elapsed >= timing.watchFor)
            return finish(f, f->away.value_or(u"a minute passed"_s));
        double interval = timing.every;
        // The typing interval holds only while the user is in the field and the last edit is less
        // than `typingFor` seconds old.
        if (!f->away && f->edited &&
            std::chrono::duration<double>(SteadyClock::now() - *f->edited).count() < timing.typingFor)
            interval = timing.typing;
        std::weak_ptr<State> self = weak_from_this();
        queue.after(interval, [self, f] {
            if (auto state = self.lock())
                state->poll(f, std::nullopt);
        });
    }

    // Builds the lexicon on first use and notes the time of each use. The reference stays valid
    // for the task that asked, since `letGo` runs as a separate task on the same queue.
    const Lexicon& lex()
    {
        lexiconUsed = SteadyClock::now();
        if (!lexicon) {
            lexicon = makeLexicon ? makeLexicon() : std::make_unique<Lexicon>();
            // Scheduled only when a lexicon is built, so that one chain of `letGo` tasks goes with
            // it.
            scheduleLetGo(timing.lexiconIdle);
        }
        return *lexicon;
    }

    void scheduleLetGo(double delay)
    {
        std::weak_ptr<State> self = weak_from_this();
        queue.after(delay, [self] {
            if (auto state = self.lock())
                state->letGo();
        });
    }

    void letGo()
    {
        if (!lexicon)
            return;
        const double idle = std::chrono::duration<double>(SteadyClock::now() - lexiconUsed).count();
        // Used again in the meantime, so it waits for the rest: with a limit of 60 seconds and the
        // last use 20 seconds ago, it looks again in 40.
        if (idle < timing.lexiconIdle)
            return scheduleLetGo(timing.lexiconIdle - idle);
        lexicon.reset();
    }

    // By value: callers pass `following` itself, which this resets.
    void finish(std::shared_ptr<Following> f, const QString& why)
    {
        if (f != following)
            return;
        // Cleared before the judging, so that polls still queued for this follow no longer match
        // and return at once.
        following.reset();
        found = false;
        const QString head = u"learning: paste="_s + QString::number(f->paste) + u" ended ("_s + why + u"), "_s;
        // Loaded now and not when the follow began, so the lessons are judged against the
        // dictionary as it stands at the end.
        const std::vector<WordList::Word> words = WordList::load();
        const WordRules::Entries entries = WordRules::load().words;
        // Captures `this` without owning it, which suffices because the judge is used and dropped
        // within this call.
        const Correction::Judge judge = Correction::lexiconJudge([this]() -> const Lexicon& { return lex(); });
        const auto reading = f->watch.reading(words, entries, judge, QDateTime::currentDateTimeUtc());
        if (!reading) {
            Log::write(head + u"the paste was not found, "_s + readsText(f->reads));
            return;
        }
        QStringList lines;
        int learned = 0;
        for (const Correction::Lesson& lesson : reading->lessons()) {
            std::optional<WordList::Word> word;
            if (const auto* fresh = std::get_if<Correction::NewWord>(&lesson.word)) {
                // Looked up without regard to case in the list loaded above; it decides only
                // whether the log says that a word was added.
                const bool there = std::any_of(words.begin(), words.end(), [&](const WordList::Word& w) {
                    return w.word.toLower() == fresh->spelling.toLower();
                });
                word = WordList::add(fresh->spelling, WordList::Origin::correction);
                if (!word) {
                    lines.append(u"dictionary: could not add "_s + quoted(fresh->spelling) + u" from a correction"_s);
                    continue;
                }
                if (!there)
                    lines.append(u"dictionary: added "_s + quoted(word->word) + u" from a correction"_s);
            } else {
                const QString& id = std::get<Correction::KnownWord>(lesson.word).id;
                const auto it =
                    std::find_if(words.begin(), words.end(), [&](const WordList::Word& w) { return w.id == id; });
                // A lesson for an id that is not in the loaded list is passed over without a log
                // line.
                if (it == words.end())
                    continue;
                word = *it;
            }
            // Three outcomes: an error is logged, true is counted and logged, and false passes
            // silently and leaves the count as it is.
            const Result<bool> stored = WordRules::learn(lesson.learned, *word);
            if (!stored) {
                lines.append(u"dictionary: could not write what a correction taught "_s + quoted(word->word) + u": "_s +
                             stored.error().message);
            } else if (*stored) {
                ++learned;
                lines.append(u"dictionary: learned "_s + quoted(lesson.learned.heard) + u" to "_s +
                             quoted(lesson.learned.written) + u" from a correction"_s);
            }
        }
        // The collected lines follow the summary, because the summary needs the final count of
        // what was learned.
        Log::write(head + reading->summary(learned) + u", "_s + readsText(f->reads));
        for (const QString& line : lines)
            Log::write(line);
    }
};

PasteWatch::PasteWatch(Services services) : PasteWatch(services, Timing{}) {}

PasteWatch::PasteWatch(Services services, Timing timing, std::function<std::unique_ptr<Lexicon>()> makeLexicon)
    : m_state(std::make_shared<State>())
{
    // Set before any task can be posted; the queue's thread is already running but has nothing to
    // do until then.
    m_state->services = services;
    m_state->timing = timing;
    m_state->makeLexicon = std::move(makeLexicon);
}

// The queue stops first, so that no task of its own holds the last reference to the state it would destroy.
PasteWatch::~PasteWatch() { m_state->queue.stop(); }

bool PasteWatch::learning() { return Settings::learnFromCorrections(); }

void PasteWatch::setLearning(bool on) { Settings::setLearnFromCorrections(on); }

bool PasteWatch::enabled() { return Settings::pasteReadback(); }

bool PasteWatch::hasFoundPaste() const { return m_state->found; }

void PasteWatch::willPaste()
{
    int post = 0;
    {
        const std::lock_guard lock(m_state->postLock);
        // Raised at once and not in the task below, so that a poll already under way notices it at
        // its next check.
        post = ++m_state->posts;
    }
    std::weak_ptr<State> self = m_state;
    m_state->queue.after(0, [self, post] {
        // Only a follow from an earlier post is ended; one that carries this post or a later one
        // is left alone.
        if (auto state = self.lock(); state && state->following && state->following->post < post)
            state->finish(state->following, u"a new paste"_s);
    });
}

void PasteWatch::pasted(const QString& text, const FieldTarget& field, int marks, Origin origin)
{
    const int paste = ++m_state->pastes;
    std::weak_ptr<State> self = m_state;
    // The readback does not depend on learning: its tasks are posted even when the paste is not
    // watched.
    if (enabled())
        for (const double delay : m_state->timing.readback)
            m_state->queue.after(delay, [self, paste, delay, text, field, marks] {
                if (auto state = self.lock()) {
                    const Readback::Services services{state->services.desktop, state->services.accessibility,
                                                      state->services.reader};
                    Log::write(u"readback: +"_s + QString::number(delay) + u"s paste="_s + QString::number(paste) +
                               u' ' + Readback::body(services, field, text, marks));
                }
            });
    if (!learning())
        return;
    if (origin == Origin::shaped) {
        Log::write(u"learning: paste="_s + QString::number(paste) + u" not watched (shape)"_s);
        return;
    }
    // Taken now and not inside the task, so that a paste announced before `begin` runs makes the
    // two counts differ.
    const int post = m_state->currentPosts();
    const auto started = SteadyClock::now();
    // Runs ahead of the delayed `begin`. If paste 5 comes while paste 4 still waits for its start,
    // `newest` becomes 5 and the `begin` of paste 4 gives up.
    m_state->queue.after(0, [self, paste] {
        if (auto state = self.lock()) {
            state->newest = paste;
            if (state->following)
                state->finish(state->following, u"a new paste"_s);
        }
    });
    m_state->queue.after(m_state->timing.start, [self, paste, post, text, field, started] {
        if (auto state = self.lock())
            state->begin(paste, post, text, field, started);
    });
}

} // namespace tolva
