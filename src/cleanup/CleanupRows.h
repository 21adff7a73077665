#pragma once

#include "base/Paths.h"
#include "cleanup/CleanupRecords.h"

#include <optional>
#include <vector>

namespace tolva::Cleanup {

/// The part of the delivered text that belongs to one heard segment, with that segment's times.
/// Start and end both 0: untimed (a capture without segments).
struct Row {
    double start = 0;
    double end = 0;
    QString text;
    friend bool operator==(const Row&, const Row&) = default;
};

/// The delivered text of a capture laid over its heard segments, in time order.
[[nodiscard]] std::vector<Row> rows(const Path& folder);
/// The delivered text (or, without one, the heard text cleaned today) laid over `segments`.
[[nodiscard]] std::vector<Row> rows(const std::vector<Segment>& segments, const std::optional<QString>& delivered,
                                    const std::optional<QString>& locale);

} // namespace tolva::Cleanup
