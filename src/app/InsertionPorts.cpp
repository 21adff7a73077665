/*
 * Connects dictation to the platform's paste machinery: it reads the focused field, decides
 * whether text may go there, delivers it and then has m_watch follow the paste. A FieldTarget
 * travels inside the neutral FocusedField as its native value, packed by focused and unpacked by
 * native. snapshot, decision and deliver thus hand the same target along without the caller
 * knowing its type.
 */
#include "app/InsertionPorts.h"

#include "base/SerialQueue.h"
#include "platform/Clipboard.h"
#include "platform/Desktop.h"
#include "platform/Platform.h"

namespace tolva {
namespace {

FocusedField focused(const FieldTarget& target)
{
    FocusedField field;
    field.pid = target.pid;
    field.app = target.app;
    field.native = target;
    return field;
}

// Empty when the reading is a miss or its native value holds another type: the pointer form of
// any_cast yields null then and does not throw.
std::optional<FieldTarget> native(const PasteField& reading)
{
    if (const FocusedField* field = reading.field())
        if (const auto* target = std::any_cast<FieldTarget>(&field->native))
            return *target;
    return std::nullopt;
}

} // namespace

InsertionPorts::InsertionPorts(const Platform& platform, FieldTextReader& fieldText, Clock& clock,
                               PasteWatch::Timing watchTiming)
    // The reading at a stop may wait for a tree being woken: the waking runs on a thread of its own, never queued
    // behind that reading.
    : m_platform(platform), m_wake(*platform.accessibility, clock, ownThreadExecutor()),
      m_watch({platform.desktop, platform.accessibility, &fieldText}, std::move(watchTiming)),
      m_insert(InsertionServices::of(platform, &m_wake), Insert::Timing{}, Insert::Executors::standard()),
      m_trust(*platform.permissions,
              [this] {
                  // Looked up when the call comes, so showPermissions may be set after
                  // construction or left empty.
                  if (showPermissions)
                      showPermissions();
              }),
      m_sheetClipboard(*platform.clipboard)
{
    // Counted on the paste queue right before the chord, so that a follow of an earlier paste ends at once.
    m_insert.setWillPaste([watch = &m_watch] { watch->willPaste(); });
}

PasteField InsertionPorts::snapshot()
{
    const FieldTarget::Snapshot read = FieldTarget::snapshot(InsertionServices::of(m_platform, &m_wake));
    if (const auto* target = std::get_if<FieldTarget>(&read))
        return PasteField(focused(*target));
    return PasteField::missing(std::get<PasteRefusal>(read));
}

FieldReader::Decided InsertionPorts::decision(const QString& text, const PasteField& field, bool forInk,
                                              bool waitForTree)
{
    // A miss passes its reason along in place of a target. If the decision settles on a target,
    // that one is returned as the field; otherwise the caller's reading comes back unchanged.
    const Insert::Decided decided = m_insert.decideNow(text, native(field), field.miss(), forInk, waitForTree);
    return {PasteDecision{decided.decision.refusal()}, decided.target ? PasteField(focused(*decided.target)) : field};
}

std::optional<AppTarget> InsertionPorts::frontApp(int32_t pid)
{
    // The front window may have changed since the caller learned the pid; details of a different
    // app must not be returned for it.
    const auto front = m_platform.desktop->frontWindow();
    if (!front || front->pid != pid)
        return std::nullopt;
    return FieldTarget::frontApp(InsertionServices::of(m_platform, nullptr));
}

std::optional<int32_t> InsertionPorts::frontmostPid()
{
    if (const auto front = m_platform.desktop->frontWindow())
        return front->pid;
    return std::nullopt;
}

void InsertionPorts::startWakeWatch()
{
    // m_watching makes repeated starts harmless and lets stopWakeWatch do nothing when no watch is
    // running.
    if (m_watching)
        return;
    m_watching = true;
    m_wake.startWatch(*m_platform.desktop);
}

void InsertionPorts::stopWakeWatch()
{
    if (!m_watching)
        return;
    m_watching = false;
    m_wake.stopWatch();
}

void InsertionPorts::deliver(const QString& text, const PasteField& reading, const PasteKeys& keys,
                             const QList<Path>& marks, double controlWait, bool learn, std::function<void()> posted,
                             std::function<void(PasteOutcome, std::optional<PasteRefusal>)> completion)
{
    // follow takes its own copy of the field here, before the original is moved into
    // m_insert.deliver below. Without a field there is nothing to follow, and follow does nothing.
    std::optional<FieldTarget> field = native(reading);
    // The watch follows what actually went out: the paste sends the text without its outer white space.
    auto follow = [watch = &m_watch, sent = text.trimmed(), field, count = static_cast<int>(marks.size()),
                   origin = learn ? PasteWatch::Origin::dictated : PasteWatch::Origin::shaped] {
        if (field)
            watch->pasted(sent, *field, count, origin);
    };
    m_insert.deliver(
        text, std::move(field), reading.miss(), keys, std::vector<Path>(marks.begin(), marks.end()), controlWait,
        std::move(posted),
        [completion = std::move(completion), follow = std::move(follow)](const Insert::Delivered& delivered) {
            // The completion runs for every outcome reported here and before the follow starts, so
            // it must be callable. Only a sent paste is followed; after another outcome the field
            // need not hold the text.
            completion(delivered.outcome, delivered.refusal);
            if (delivered.outcome == Insert::Outcome::sent)
                follow();
        });
}

void InsertionPorts::copyTranscript(const QString& text, const std::optional<Path>& sheet)
{
    CopyWithSheet::copyTranscript(m_sheetClipboard, text, sheet);
}

} // namespace tolva
