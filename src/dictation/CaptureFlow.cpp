/*
 * Holds the decisions of a take's course: what a press or Esc does in each phase, when a stretch
 * has gone on too long, where a closed stretch lands and which take pastes next. Apart from
 * `Turns`, the functions work from their arguments alone, so the caller keeps the clocks and the
 * phase and carries out the answer. The stop reason links the middle steps: `canLand` says whether
 * the wait is over, then `landing` picks the outcome. `Turns` keeps its order between calls
 * without a lock, so calls on one object must not overlap.
 */
#include "dictation/CaptureFlow.h"

#include <algorithm>

namespace tolva::CaptureFlow {
namespace {

// Inverts `rawValue` by trying each case, so a new enumerator must also join its array in the
// header, or its text reads back as none. The match is exact, including case.
template <class E, size_t N> std::optional<E> fromRaw(const std::array<E, N>& cases, QStringView raw)
{
    for (E value : cases) {
        if (rawValue(value) == raw)
            return value;
    }
    return std::nullopt;
}

bool contains(const std::vector<ID>& ids, ID id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

void erase(std::vector<ID>& ids, ID id) { ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end()); }

} // namespace

QString ID::description() const { return QString::number(pid) + QLatin1Char('.') + QString::number(n); }

QString rawValue(Phase phase)
{
    switch (phase) {
    case Phase::idle: return QStringLiteral("idle");
    case Phase::starting: return QStringLiteral("starting");
    case Phase::recording: return QStringLiteral("recording");
    case Phase::stopping: return QStringLiteral("stopping");
    case Phase::delivering: return QStringLiteral("delivering");
    case Phase::paused: return QStringLiteral("paused");
    case Phase::forgotten: return QStringLiteral("forgotten");
    case Phase::bar: return QStringLiteral("bar");
    }
    return {};
}

QString rawValue(Source source)
{
    switch (source) {
    case Source::key: return QStringLiteral("key");
    case Source::click: return QStringLiteral("click");
    case Source::shortcut: return QStringLiteral("shortcut");
    }
    return {};
}

QString rawValue(Stop stop)
{
    switch (stop) {
    case Stop::key: return QStringLiteral("key");
    case Stop::click: return QStringLiteral("click");
    case Stop::shortcut: return QStringLiteral("shortcut");
    case Stop::esc: return QStringLiteral("esc");
    case Stop::silence: return QStringLiteral("silence");
    case Stop::limit: return QStringLiteral("limit");
    case Stop::stray: return QStringLiteral("stray");
    case Stop::hold: return QStringLiteral("hold");
    case Stop::noSound: return QStringLiteral("no-sound");
    }
    return {};
}

QString rawValue(Pause pause)
{
    switch (pause) {
    case Pause::noField: return QStringLiteral("no-field");
    case Pause::esc: return QStringLiteral("esc");
    case Pause::silence: return QStringLiteral("silence");
    case Pause::limit: return QStringLiteral("limit");
    }
    return {};
}

std::optional<Phase> phaseFromRawValue(QStringView raw) { return fromRaw(allPhases, raw); }
std::optional<Stop> stopFromRawValue(QStringView raw) { return fromRaw(allStops, raw); }
std::optional<Pause> pauseFromRawValue(QStringView raw) { return fromRaw(allPauses, raw); }

Stop stopFor(Source source)
{
    switch (source) {
    case Source::key: return Stop::key;
    case Source::click: return Stop::click;
    case Source::shortcut: return Stop::shortcut;
    }
    return Stop::key;
}

bool isForgotten(Pause pause) { return pause == Pause::silence || pause == Pause::limit; }

QString keptTooLong() { return QStringLiteral("Kept, not pasted: it took too long"); }
QString nothingCaptured() { return QStringLiteral("Nothing captured"); }
QString noSound() { return QStringLiteral("No sound from the microphone"); }

Press onPress(Phase phase)
{
    switch (phase) {
    case Phase::idle: return Press::start;
    case Phase::starting:
    case Phase::recording: return Press::stop;
    case Phase::stopping: return Press::queue;
    case Phase::delivering: return Press::startNew;
    case Phase::paused: return Press::resume;
    case Phase::forgotten:
    case Phase::bar: return Press::keepAndStartNew;
    }
    return Press::start;
}

Esc onEsc(Phase phase)
{
    switch (phase) {
    case Phase::starting:
    case Phase::recording: return Esc::pause;
    case Phase::paused:
    case Phase::bar: return Esc::closeAndKeep;
    default: return Esc::pass;
    }
}

// Derived from `onEsc`, so the two cannot disagree about which phases leave the key alone.
bool wantsEsc(Phase phase) { return onEsc(phase) != Esc::pass; }

OfferTo offerTo(Phase phase, bool barHeld)
{
    switch (phase) {
    case Phase::bar: return barHeld ? OfferTo::bar : OfferTo::nothing;
    case Phase::paused:
    case Phase::forgotten: return OfferTo::pause;
    default: return OfferTo::nothing;
    }
}

bool judgesEmpty(Stop why)
{
    return why == Stop::key || why == Stop::click || why == Stop::shortcut || why == Stop::esc;
}

// `canLand` names the same two reasons as exceptions. The lists must stay alike, or a kept stretch
// could wait for a field that nobody reads.
bool readsField(Stop why) { return why != Stop::stray && why != Stop::noSound; }

std::optional<Pause> forcedPause(Stop why)
{
    switch (why) {
    case Stop::esc: return Pause::esc;
    case Stop::silence: return Pause::silence;
    case Stop::limit: return Pause::limit;
    case Stop::stray: return Pause::noField;
    default: return std::nullopt;
    }
}

bool canLand(Stop why, bool fileIn, bool kept, bool fieldIn)
{
    // The file is needed in every case. A kept stretch stopped by key also waits for the field,
    // while one stopped as stray can land as soon as its file is in.
    return fileIn && (!kept || fieldIn || why == Stop::stray || why == Stop::noSound);
}

Overdue overdue(bool fileIn) { return fileIn ? Overdue::landWithoutField : Overdue::keepAndFinishLater; }

LetGo letGo(int64_t samples) { return samples <= 0 ? LetGo::cancel : LetGo::finishThenTrash; }

Landing landing(Stop why, int part, bool dropped, bool failed, bool pastes)
{
    using Kind = Landing::Kind;
    // From the second part on there is earlier speech to protect, so a bad stretch returns the
    // take to its pause. The same failure in part 1 fails the take.
    if (part >= 2 && (failed || dropped || why == Stop::noSound))
        return Landing::of(Kind::pauseAgain);
    if (part < 2 && (failed || why == Stop::noSound))
        return Landing::of(Kind::failed);
    // Reached only by a first part that did not fail, so one both failed and dropped lands as
    // failed, not empty.
    if (dropped)
        return Landing::of(why == Stop::stray ? Kind::stray : Kind::empty);
    // Tested before `pastes`: a stretch ended by Esc pauses even when there is a field to paste
    // into.
    if (auto pause = forcedPause(why))
        return Landing::paused(*pause);
    if (pastes)
        return Landing::of(part >= 2 ? Kind::pasteWhole : Kind::paste);
    return Landing::paused(Pause::noField);
}

bool waitsForWords(int part) { return part == 1; }

AfterWords afterWords(std::optional<bool> words, bool marks)
{
    // Unknown words are not the same as no words: with no value the take stays on the bar, and
    // only a definite "none" without marks lets `trashes` say yes.
    return (words.has_value() && !*words && !marks) ? AfterWords::nothingCaptured : AfterWords::bar;
}

bool isStray(double recorded, bool voice, int strokes, bool firstStretch)
{
    return firstStretch && recorded >= strayAfter && !voice && strokes == 0;
}

bool isEmptyStop(double recorded, bool voice, int strokes, bool firstStretch)
{
    // Strictly under one second, so 0.9 can be empty and 1.0 cannot. From 1 up to 6 seconds a
    // silent first stretch is neither empty nor stray.
    return firstStretch && recorded < emptyUnder && !voice && strokes == 0;
}

bool isNoSound(bool running, double sinceRunning, double sincePress, int64_t samples)
{
    if (samples != 0)
        return false;
    // Two clocks, so a slow session start is not counted against the microphone. If the session
    // runs 9 seconds after the press, the verdict can come at 13 seconds, not at 10.
    return running ? sinceRunning >= noSoundAfter : sincePress >= noSessionAfter;
}

std::optional<Pause> forgotten(double sinceActivity, double recorded, bool listening)
{
    // The length limit goes first and holds even when not listening, so a stretch that reaches
    // both limits at once is reported as `limit`.
    if (recorded >= stretchLimit)
        return Pause::limit;
    if (listening && sinceActivity >= silenceLimit)
        return Pause::silence;
    return std::nullopt;
}

TurnCheck turnCheck(ID armedFor, std::optional<ID> firstNow, bool stillWaiting)
{
    if (!firstNow || !stillWaiting)
        return {};
    if (*firstNow == armedFor)
        return {TurnCheck::Kind::giveUp, armedFor};
    // Another take has become first since the deadline was set, so the deadline moves on to it.
    // Armed for 4711.3 with 4711.4 now first, it is rearmed for 4711.4 and nobody is given up.
    return {TurnCheck::Kind::rearm, *firstNow};
}

std::optional<ID> Turns::first() const
{
    if (m_order.empty())
        return std::nullopt;
    return m_order.front();
}

void Turns::take(ID id)
{
    // Taking an id twice keeps its first place in the order.
    if (!contains(m_order, id))
        m_order.push_back(id);
}

bool Turns::ask(ID id)
{
    // An id that is not in the order is not held back either. The first take is never put in
    // `m_waiting`, which holds only later takes that have asked.
    if (m_order.empty() || m_order.front() == id || !contains(m_order, id))
        return true;
    if (!contains(m_waiting, id))
        m_waiting.push_back(id);
    return false;
}

std::optional<ID> Turns::done(ID id)
{
    erase(m_order, id);
    erase(m_waiting, id);
    // With order 1, 2, 3 and 2 waiting, `done(1)` returns 2. Had 2 not asked yet, the result is
    // none and its later `ask` gives true. Finishing 2 while 1 is still first wakes nobody.
    if (m_order.empty() || !contains(m_waiting, m_order.front()))
        return std::nullopt;
    const ID next = m_order.front();
    // Taken off the waiting list as it is returned, so a later `done` of another take does not
    // announce it again.
    erase(m_waiting, next);
    return next;
}

void Turns::clear()
{
    m_order.clear();
    m_waiting.clear();
}

} // namespace tolva::CaptureFlow
