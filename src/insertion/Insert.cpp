/*
 * Puts a capture's words, and then its marks as images, into the focused field through the
 * clipboard and a posted paste chord. deliver queues the work, and deliverNow fills a Run and
 * passes it to runGuarded, which waits for held keys, probes the focus and lets
 * InsertMethod::decide choose between pasting and offering a copy. paste then saves the clipboard,
 * writes, posts the chord, waits for the app to fetch and puts the old contents back. decideNow
 * takes the same road as a dry run that touches neither clipboard nor keys.
 */
#include "insertion/Insert.h"

#include "base/Clock.h"
#include "base/Log.h"
#include "base/SerialQueue.h"
#include "insertion/PasteRoute.h"
#include "insertion/TreeWake.h"
#include "platform/Clipboard.h"
#include "platform/Keystrokes.h"
#include "settings/HoldKey.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <thread>

namespace tolva {
namespace {

// Blocks the calling thread, and so do the methods that poll with it; deliver hands them to the
// paste executor for that reason.
void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

QString millis(double seconds) { return QString::number(seconds * 1000.0, 'f', 0); }

bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }

} // namespace

/// The working state of one guarded run.
struct Insert::Run {
    QString text;
    FieldTarget target;
    // A dry run skips the wait for held keys and ends with the decision.
    bool dryRun = false;
    bool forInk = false;
    // Matters only in a dry run: a real delivery does not wait for the tree.
    bool waitForTree = false;
    std::vector<Path> marks;
    PasteKeys keys;
    // How long the pen's keys may stay down, in seconds; the stop keys have their own limit in the
    // timing.
    double controlWait = 0.5;
    // Handed to the main executor once the chord for the words is out, before the wait for the
    // fetch.
    std::function<void()> posted;

    InsertMethod::InputKind input = InsertMethod::InputKind::unknown;
    // Whether the app's accessibility tree has finished waking; until then, an element that looks
    // like no text field may be one.
    bool settled = true;
    std::optional<FieldTarget::Probe> lastProbe;
    // The run starts out as a failure, so a path that returns early without setting these reports
    // words that are still on offer. Only pasteWords clears the refusal.
    std::optional<PasteRefusal> refusal = PasteRefusal::noTarget;
    Outcome outcome = Outcome::offerCopy;
    InsertMethod::Decision decision = InsertMethod::Decision::copy(PasteRefusal::noTarget);
};

// Pasting sleeps and polls, so it runs on a queue of its own while callbacks go to the main
// executor.
Insert::Executors Insert::Executors::standard() { return {executorOf(SerialQueue::named(".paste")), mainExecutor()}; }

Insert::Insert(InsertionServices services) : Insert(services, Timing{}) {}

Insert::Insert(InsertionServices services, Timing timing, Executors executors)
    : m_services(services), m_timing(timing), m_executors(std::move(executors))
{
}

// The two Ctrl keys get different flags, the right one that of the function key, so a mask can ask
// for one without the other. Other code that builds masks for PasteKeys has to keep to this
// mapping.
uint64_t Insert::flagsOf(const HeldModifiers& held)
{
    uint64_t flags = 0;
    if (held.shift)
        flags |= ModifierFlag::shift;
    if (held.leftCtrl)
        flags |= ModifierFlag::control;
    if (held.rightCtrl)
        flags |= ModifierFlag::function;
    if (held.alt)
        flags |= ModifierFlag::option;
    if (held.super)
        flags |= ModifierFlag::command;
    return flags;
}

// Keys still held would join the posted chord and make it another shortcut. Stop keys have until
// stopKeysWait, pen keys until the longer of that and controlWait. With limits of 0.3 and 0.5 s, a
// stop key still down at 0.3 s gives false, while a pen key alone is waited for until 0.5 s.
bool Insert::waitUntilModifiersUp(const PasteKeys& held, double controlWait) const
{
    const auto flagsNow = [&] { return flagsOf(m_services.keystrokes->heldModifiers()); };
    const auto up = [&] {
        const uint64_t flags = flagsNow();
        return (flags & held.stop) == 0 && (flags & held.pen) == 0;
    };
    const double start = monotonicSeconds();
    while (!up()) {
        const double passed = monotonicSeconds() - start;
        if (passed >= m_timing.stopKeysWait) {
            // The flags are read afresh here, so a stop key let go since the last look no longer
            // ends the wait.
            if (passed >= controlWait || (flagsNow() & held.stop) != 0)
                return false;
        }
        sleepFor(m_timing.keyPoll);
    }
    return true;
}

// Sets the snapshot in `run` against the focus in `probe`. Only the app watch is asked anew here;
// all the rest comes from the arguments, so the facts are as fresh as the probe handed in.
InsertMethod::Facts Insert::facts(const Run& run, const FieldTarget::Probe& probe, bool modifiersUp) const
{
    InsertMethod::Facts f;
    f.ownPid = static_cast<int32_t>(QCoreApplication::applicationPid());
    f.keyPid = run.target.pid;
    f.nowPid = probe.pid();
    f.keyWindow = run.target.keyWindowToken();
    f.nowWindow = FieldTarget::windowToken(probe);
    f.appChanged = run.target.watch.appChanged();
    f.secureDown = run.target.secureDown;
    f.secureNow = false;
    // Either look is enough: a field that was a password field at the snapshot stays one for this
    // run.
    f.knownSecureField = probe.isSecure || run.target.isSecure;
    f.originalElementKnown = run.target.element.has_value();
    f.currentElementKnown = probe.element.has_value();
    // Both elements must be known before their refs are read. Two unknown ones count as not equal,
    // and the two flags above let decide tell that case apart.
    f.elementsEqual = f.originalElementKnown && f.currentElementKnown && run.target.element->ref == probe.element->ref;
    f.modifiersUp = modifiersUp;
    // Taken as given at this point, because pasteWords does the saving itself and refuses with
    // clipboardUnsaved when it fails.
    f.clipboardSnapshotOK = true;
    f.input = run.input;
    f.wakeSettled = run.settled;
    return f;
}

void Insert::runGuarded(Run& run)
{
    // Without a wake service there is nothing to wait for, so the tree counts as settled.
    const auto settledNow = [&](const FieldTarget& target) {
        return !m_services.wake || m_services.wake->settled(target.pid, target.wmClass);
    };

    // The keys stayed down, so there will be no paste. The focus is still probed and decide still
    // asked, so that the refusal comes from the same rules as any other.
    if (!run.dryRun && !waitUntilModifiersUp(run.keys, run.controlWait)) {
        const FieldTarget::Probe probe = FieldTarget::probe(m_services);
        run.input = InsertMethod::InputKind::unknown;
        run.settled = true;
        run.decision = InsertMethod::decide(facts(run, probe, false));
        run.refusal = run.decision.refusal();
        return;
    }

    // Probed only after the wait for the keys, as the focus may have moved meanwhile.
    FieldTarget::Probe probe = FieldTarget::probe(m_services);
    run.input = FieldTarget::inputKind(probe.element);
    run.settled = settledNow(run.target);

    const bool notTextYet = run.input == InsertMethod::InputKind::notText || run.input == InsertMethod::InputKind::page;
    const double left = m_services.wake ? m_services.wake->settleLeft(run.target.pid, run.target.wmClass) : 0;
    // Waits only where a settled tree could change the answer: the element does not look like
    // text, the tree is still waking and there is settling time left.
    if (run.dryRun && run.waitForTree && !run.settled && notTextYet && left > 0) {
        const double start = monotonicSeconds();
        while (!settledNow(run.target) && monotonicSeconds() - start < left)
            sleepFor(m_timing.treePoll);
        const bool settled = settledNow(run.target);
        Log::write(
            QStringLiteral("dictation: tree waited %1ms, settled=%2")
                .arg(millis(monotonicSeconds() - start), settled ? QStringLiteral("yes") : QStringLiteral("no")));
        // The settled tree may show an element the first snapshot could not see, so the whole
        // target is read again.
        FieldTarget::Snapshot fresh = FieldTarget::snapshot(m_services);
        if (const PasteRefusal* miss = std::get_if<PasteRefusal>(&fresh)) {
            Log::write(QStringLiteral("dictation: dry-run ") + rawValue(*miss));
            run.decision = InsertMethod::Decision::copy(*miss);
            return;
        }
        FieldTarget& target = std::get<FieldTarget>(fresh);
        probe = FieldTarget::probe(m_services);
        // Both fresh looks must still show the app of the capture. Otherwise the new target would
        // send the words to whichever app came forward during the wait.
        if (target.pid != run.target.pid || probe.pid() != run.target.pid) {
            Log::write(QStringLiteral("dictation: dry-run focus-app-changed (after the tree wait)"));
            run.decision = InsertMethod::Decision::copy(PasteRefusal::focusAppChanged);
            return;
        }
        // decideNow hands this newer target back to its caller along with the decision.
        run.target = std::move(target);
        run.input = FieldTarget::inputKind(probe.element);
        run.settled = settledNow(run.target);
    }
    run.lastProbe = probe;

    if (run.input == InsertMethod::InputKind::notText && !run.settled)
        Log::write(QStringLiteral("dictation: input demoted (wake unsettled)"));

    // The remembered probe serves while the same app is still in front: only the front window is asked, since
    // walking to the focused element again costs the paste as much as the rest of the guard.
    const std::optional<FrontWindow> front = m_services.desktop->frontWindow();
    // With no window in front, both sides are -1 and the old probe still serves. pasteWords probes
    // in full before and after it writes, so this shortcut is not the last check.
    const FieldTarget::Probe current =
        (front ? front->pid : -1) == run.lastProbe->pid() ? *run.lastProbe : FieldTarget::probe(m_services);
    run.lastProbe.reset();
    run.decision = InsertMethod::decide(facts(run, current, true));

    if (run.dryRun) {
        // Ink asks more than words do: a decision to paste still becomes a copy when the kind of
        // input takes no images.
        if (run.forInk && run.decision.isPaste() && !InsertMethod::inkMayPaste(run.input))
            run.decision = InsertMethod::Decision::copy(PasteRefusal::inkNoTextField);
        Log::write(QStringLiteral("dictation: dry-run ") + run.decision.reason());
        return;
    }
    // paste sets the refusal itself, so the log line below tells how either branch ended.
    if (run.decision.isPaste())
        paste(run);
    else
        run.refusal = run.decision.refusal();
    Log::write(QStringLiteral("dictation: guard ") + pasteEnd(run.refusal));
}

Insert::Fetch Insert::awaitFetch(Selection selection, uint64_t count, uint64_t client, int fetchedBefore) const
{
    Clipboard& clipboard = *m_services.clipboard;
    const double start = monotonicSeconds();
    // The app fetches the text when it gets round to it, a busy one later: the old contents must not come back
    // before that, nor while it is still fetching, nor within half a second of the keystroke; once the app is done
    // and that time is up they need not wait any longer. Only the app's own fetch counts: a clipboard tool that
    // reads every new clipboard is no paste. Once a clipboard manager serves our write in our place, the app's
    // fetch goes to it and cannot be seen here, so the half second is all there is to wait.
    int seen = fetchedBefore;
    double lastFetch = start;
    // Ends at once when something else takes the clipboard, since there is then nothing of ours
    // left to protect.
    while (clipboard.isOurs(selection, count)) {
        const double now = monotonicSeconds();
        if (const int fetched = clipboard.timesFetched(selection, count, client); fetched > seen) {
            seen = fetched;
            lastFetch = now;
        }
        const bool waited = now - start >= m_timing.afterKeystroke;
        // The upper limit, which holds even while the app is still fetching.
        if (now - start >= m_timing.afterKeystroke + m_timing.fetchWait)
            break;
        // With afterKeystroke at 0.5 s and fetchQuiet at 0.1 s, a fetch at 0.2 s ends the wait at
        // 0.5 s, and one at 0.7 s ends it at 0.8 s. Each further fetch starts the quiet time
        // again.
        if (waited && seen > fetchedBefore && now - lastFetch >= m_timing.fetchQuiet)
            break;
        if (waited && seen == fetchedBefore && !clipboard.servedByUs(selection, count))
            break;
        sleepFor(m_timing.keyPoll);
    }
    // Counted once more, so a fetch that came after the last poll is not missed.
    const bool fetched = clipboard.timesFetched(selection, count, client) > fetchedBefore;
    // never means that we still served the text and nobody from the app came for it. unseen means
    // that we could not have known, and pasteWords does not treat it as a failure.
    const Fetch fetch = fetched                                  ? Fetch::fetched
                        : clipboard.servedByUs(selection, count) ? Fetch::never
                                                                 : Fetch::unseen;
    Log::write(QStringLiteral("dictation: paste fetched=%1 after %2ms")
                   .arg(fetch == Fetch::fetched ? QStringLiteral("yes")
                        : fetch == Fetch::never ? QStringLiteral("no")
                                                : QStringLiteral("unseen"),
                        millis(monotonicSeconds() - start)));
    return fetch;
}

// Words first, then marks, then the restore. All three use the one selection, so the old contents
// can come back only after the last mark has been fetched.
void Insert::paste(Run& run)
{
    const PasteRoute route = PasteRoute::forApp(
        run.target.wmClass, run.target.element && InsertMethod::textRoles().contains(run.target.element->role));
    Log::write(
        QStringLiteral("dictation: paste chord=%1 selection=%2")
            .arg(route.chord == PasteChord::ctrlV        ? QStringLiteral("ctrl+v")
                 : route.chord == PasteChord::ctrlShiftV ? QStringLiteral("ctrl+shift+v")
                                                         : QStringLiteral("shift+insert"),
                 route.selection == Selection::clipboard ? QStringLiteral("clipboard") : QStringLiteral("primary")));
    if (route.reachesTerminal()) {
        // In a terminal a pasted line break can act as Enter and run what stands before it.
        if (QString typed = PasteRoute::forTerminal(run.text); typed != run.text) {
            Log::write(QStringLiteral("dictation: paste into a terminal without its line breaks and controls"));
            run.text = typed;
        }
    }
    std::optional<Pasting> pasting = pasteWords(run, route);
    if (!pasting)
        return;
    const bool clipboardOurs = pasteMarks(run, *pasting);
    // pasteMarks moves `ours` on to its latest write, so this compares with the last thing we put
    // there. Something the person copied meanwhile is left alone.
    if (!clipboardOurs || !m_services.clipboard->restoreIfOurs(route.selection, pasting->ours, pasting->saved))
        Log::write(QStringLiteral("dictation: clipboard not restored: changed meanwhile"));
}

// Probes the focus anew but keeps the input kind and the settled state found by runGuarded. It
// reports the modifiers as up, so it may be called only after the wait for them has succeeded.
InsertMethod::Decision Insert::decideAgain(const Run& run) const
{
    return InsertMethod::decide(facts(run, FieldTarget::probe(m_services), true));
}

// Returns nothing when no chord went out, with the refusal set. Once it has gone out, a Pasting
// comes back even if the words were not fetched, because the caller still has to restore the
// clipboard.
std::optional<Insert::Pasting> Insert::pasteWords(Run& run, const PasteRoute& route) const
{
    Clipboard& clipboard = *m_services.clipboard;
    const Selection selection = route.selection;
    // Must come before setText, which replaces what is saved here.
    Result<ClipboardContents> saved = clipboard.snapshot(selection);
    if (!saved) {
        Log::write(QStringLiteral("dictation: clipboard not saved: ") + saved.error().message);
        run.refusal = PasteRefusal::clipboardUnsaved;
        return std::nullopt;
    }
    // Saving can take time. Checking before the write means that a focus lost by now leaves the
    // clipboard untouched.
    if (const auto d = decideAgain(run); !d.isPaste()) {
        run.refusal = d.refusal();
        return std::nullopt;
    }
    Result<uint64_t> written = clipboard.setText(selection, run.text);
    if (!written) {
        Log::write(QStringLiteral("dictation: clipboard not written: ") + written.error().message);
        run.refusal = PasteRefusal::clipboardUnwritten;
        return std::nullopt;
    }
    Pasting pasting{route, std::move(*saved), *written, run.target.window, 0};
    // The last look before the keystroke. The clipboard already holds our text here, so a refusal
    // has to put the old contents back.
    if (const auto d = decideAgain(run); !d.isPaste()) {
        (void)clipboard.restoreIfOurs(selection, pasting.ours, pasting.saved);
        run.refusal = d.refusal();
        return std::nullopt;
    }
    if (m_willPaste)
        m_willPaste();
    // Counted before the chord goes out, so a fetch made earlier is not taken for the paste.
    const int fetchedBefore = clipboard.timesFetched(selection, pasting.ours, pasting.client);
    if (Result<void> posted = m_services.keystrokes->postPaste(route.chord); !posted) {
        Log::write(QStringLiteral("dictation: paste keystroke failed: ") + posted.error().message);
        (void)clipboard.restoreIfOurs(selection, pasting.ours, pasting.saved);
        run.refusal = PasteRefusal::keystrokeFailed;
        return std::nullopt;
    }
    run.outcome = Outcome::sent;
    run.refusal.reset();
    // Sent before awaitFetch, so the caller hears of the keystroke without waiting for a slow app.
    if (run.posted)
        m_executors.main(run.posted);
    // inkStep measures the marks' time from here.
    pasting.wordsAt = monotonicSeconds();
    if (awaitFetch(selection, pasting.ours, pasting.client, fetchedBefore) == Fetch::never) {
        // Whatever is in front took the chord without pasting (no field, a window of nobody's): the words did not
        // land, and saying so keeps them on offer.
        run.outcome = Outcome::offerCopy;
        run.refusal = PasteRefusal::notFetched;
        if (!run.marks.empty())
            Log::write(
                QStringLiteral("dictation: ink not pasted not-fetched — %1 left in the capture").arg(run.marks.size()));
        // With no marks left, pasteMarks does nothing and returns true, so paste goes straight on
        // to the restore.
        run.marks.clear();
    }
    return pasting;
}

// False means that someone else now owns the clipboard and it must not be restored. Every other
// end, failures included, returns true.
bool Insert::pasteMarks(Run& run, Pasting& pasting) const
{
    Clipboard& clipboard = *m_services.clipboard;
    const Selection selection = pasting.route.selection;
    if (!run.marks.empty() && !InsertMethod::inkMayPaste(run.input)) {
        Log::write(
            QStringLiteral("dictation: ink not pasted no-text-field — %1 left in the capture").arg(run.marks.size()));
        run.marks.clear();
    }
    while (!run.marks.empty()) {
        // Something the person copied meanwhile stays: no still overwrites it, and nothing is restored.
        if (!clipboard.isOurs(selection, pasting.ours)) {
            Log::write(QStringLiteral("dictation: ink not pasted clipboard-changed — %1 left in the capture")
                           .arg(run.marks.size()));
            return false;
        }
        // The guard is run again for each mark, as the person may have moved to another window
        // between two of them.
        const InsertMethod::InkStep step = InsertMethod::inkStep(
            static_cast<int>(run.marks.size()), monotonicSeconds() - pasting.wordsAt, decideAgain(run).isPaste());
        if (step.action == InsertMethod::InkStep::Action::done)
            break;
        if (step.action == InsertMethod::InkStep::Action::skip) {
            Log::write(QStringLiteral("dictation: ink not pasted %1 — %2 left in the capture")
                           .arg(step.reason)
                           .arg(run.marks.size()));
            break;
        }
        // Taken off the list before it is read, so an unreadable mark is passed by and not tried
        // again, and later counts in the log leave it out.
        const Path mark = run.marks.front();
        run.marks.erase(run.marks.begin());
        const QString name = QFileInfo(mark).completeBaseName();
        QFile file(mark);
        if (!file.open(QIODevice::ReadOnly)) {
            Log::write(QStringLiteral("dictation: ink not pasted unreadable — ") + name);
            // A bad file concerns this mark alone, so the next one gets its turn; a clipboard or
            // keystroke that fails ends the loop instead.
            continue;
        }
        const QByteArray png = file.readAll();
        Result<uint64_t> still = clipboard.setImage(selection, png);
        if (!still) {
            Log::write(QStringLiteral("dictation: ink not pasted no-clipboard — ") + name);
            break;
        }
        // Each write has its own count. Without this, the next isOurs and the final restore would
        // take our own image for somebody else's copy.
        pasting.ours = *still;
        const int before = clipboard.timesFetched(selection, pasting.ours, pasting.client);
        if (!m_services.keystrokes->postPaste(pasting.route.chord)) {
            Log::write(QStringLiteral("dictation: ink not pasted no-event — ") + name);
            break;
        }
        (void)awaitFetch(selection, pasting.ours, pasting.client, before);
        // Logged once the wait is over, whatever it found: a mark that was not fetched does not
        // stop the next. The wait itself keeps the next image from replacing this one too early.
        Log::write(QStringLiteral("dictation: ink pasted %1 (%2 KB)").arg(name).arg(png.size() / 1024));
    }
    return true;
}

// Runs the whole delivery on the calling thread and returns when it is over. Text of nothing but
// white space and a missing target are answered without touching keys or clipboard.
Insert::Delivered Insert::deliverNow(const QString& text, std::optional<FieldTarget> target,
                                     const std::optional<PasteRefusal>& miss, const std::vector<Path>& marks,
                                     double controlWait, const std::function<void()>& posted,
                                     std::optional<PasteKeys> keys)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {Outcome::empty, PasteRefusal::empty};
    // `miss` is the reason the snapshot gave; noTarget stands in when there was none.
    if (!target)
        return {Outcome::offerCopy, miss.value_or(PasteRefusal::noTarget)};
    Run run;
    run.text = trimmed;
    run.target = std::move(*target);
    run.marks = marks;
    // Without keys from the caller, the ones set at this moment are used.
    run.keys = keys ? *keys : pasteKeysNow();
    run.controlWait = controlWait;
    run.posted = posted;
    runGuarded(run);
    return {run.outcome, run.refusal};
}

// Tells what a delivery would do. The target comes back with the decision, and after a tree wait
// it may be a newer one than was passed in.
Insert::Decided Insert::decideNow(const QString& text, std::optional<FieldTarget> target,
                                  const std::optional<PasteRefusal>& miss, bool forInk, bool waitForTree)
{
    if (isBlank(text))
        return {InsertMethod::Decision::copy(PasteRefusal::empty), std::move(target)};
    // Keeps the order of deliverNow: empty text is reported before a missing target, so both give
    // the same reason for the same input.
    if (!target)
        return {InsertMethod::Decision::copy(miss.value_or(PasteRefusal::noTarget)), std::nullopt};
    Run run;
    run.text = text.trimmed();
    run.target = std::move(*target);
    run.dryRun = true;
    run.forInk = forInk;
    run.waitForTree = waitForTree;
    runGuarded(run);
    return {run.decision, std::move(run.target)};
}

// Returns at once. The task holds `this`, so the Insert must outlive whatever is queued.
// completion runs on the main executor, after `posted` was handed there if a chord went out.
void Insert::deliver(const QString& text, std::optional<FieldTarget> target, const std::optional<PasteRefusal>& miss,
                     PasteKeys keys, std::vector<Path> marks, double controlWait, std::function<void()> posted,
                     std::function<void(Delivered)> completion)
{
    // mutable lets the task move the target and the completion out of its own captures, so it can
    // run only once.
    m_executors.paste([this, text, target = std::move(target), miss, keys, marks = std::move(marks), controlWait,
                       posted = std::move(posted), completion = std::move(completion)]() mutable {
        const Delivered delivered = deliverNow(text, std::move(target), miss, marks, controlWait, posted, keys);
        m_executors.main([completion = std::move(completion), delivered] { completion(delivered); });
    });
}

} // namespace tolva
