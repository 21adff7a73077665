/*
 * Translates between the dictation side's Cleaner types and those of the Cleanup library, which
 * does the cleaning and writes the records. Edit kinds cross as raw strings: traced turns each
 * kind into its string, and writeDelivered turns the strings back into kinds. The class adds no
 * state of its own, so each call depends on its arguments alone.
 */
#include "app/CleanupCleaner.h"

#include "cleanup/Cleanup.h"
#include "cleanup/CleanupRecords.h"
#include "dictation/Shaper.h"

#include <algorithm>
#include <limits>

namespace tolva {
namespace {

Cleanup::Switch switchOf(bool cleanup) { return cleanup ? Cleanup::Switch::on : Cleanup::Switch::off; }

} // namespace

Cleaner::Traced CleanupCleaner::traced(const QString& text, const std::optional<QString>& locale, bool cleanup)
{
    const Cleanup::Traced made = Cleanup::traced(text, locale, switchOf(cleanup));
    Traced traced{made.text, {}};
    traced.edits.reserve(made.edits.size());
    for (const Cleanup::Edit& edit : made.edits)
        traced.edits.push_back(Edit{Cleanup::rawValue(edit.kind), edit.heard, edit.written});
    return traced;
}

Result<void> CleanupCleaner::writeDelivered(const QString& text, const Path& dir, const std::optional<QString>& locale,
                                            const std::vector<Edit>& edits, bool cleanup, const QDateTime& at)
{
    std::vector<Cleanup::Edit> kept;
    kept.reserve(edits.size());
    for (const Edit& edit : edits) {
        // An edit of a kind this version does not know is left out of the record rather than misnamed.
        if (const std::optional<Cleanup::Edit::Kind> kind = Cleanup::kindFromRaw(edit.kind))
            kept.push_back(Cleanup::Edit{*kind, edit.heard, edit.written});
    }
    return Cleanup::writeDelivered(text, dir, locale, kept, switchOf(cleanup), at);
}

Result<void> CleanupCleaner::writeShape(const ShapingOutcome& outcome, const Path& dir)
{
    // Clamped while still 64 bits wide, because narrowing first could wrap to a wrong number: -5
    // becomes 0, and 3000000000 becomes 2147483647.
    const int ms = static_cast<int>(std::clamp<qint64>(outcome.ms, 0, std::numeric_limits<int>::max()));
    return Cleanup::writeShape(outcome.text, outcome.model, ms, outcome.accepted, outcome.reason, dir);
}

} // namespace tolva
