#pragma once

#include "base/Paths.h"
#include "base/Result.h"
#include "dictation/Shaper.h"

#include <QDateTime>

#include <optional>
#include <vector>

namespace tolva {

/// The clean-up of a take's words, and the records of what was delivered and shaped. Called off the main
/// thread, possibly for several folders at once.
class Cleaner {
public:
    virtual ~Cleaner() = default;
    struct Edit {
        QString kind; ///< filler, take-back, dictionary
        QString heard;
        QString written;
    };
    struct Traced {
        QString text;
        std::vector<Edit> edits;
    };
    /// Fillers and take-backs go when `cleanup` is on; the dictionary's spellings apply always.
    [[nodiscard]] virtual Traced traced(const QString& text, const std::optional<QString>& locale, bool cleanup) = 0;
    [[nodiscard]] virtual Result<void> writeDelivered(const QString& text, const Path& dir,
                                                      const std::optional<QString>& locale,
                                                      const std::vector<Edit>& edits, bool cleanup,
                                                      const QDateTime& at) = 0;
    [[nodiscard]] virtual Result<void> writeShape(const ShapingOutcome& outcome, const Path& dir) = 0;
};

} // namespace tolva
