#pragma once

#include "dictation/Cleaner.h"

namespace tolva {

/// The controller's clean-up: the rules of the clean-up library and its records in the capture folder.
class CleanupCleaner final : public Cleaner {
public:
    [[nodiscard]] Traced traced(const QString& text, const std::optional<QString>& locale, bool cleanup) override;
    [[nodiscard]] Result<void> writeDelivered(const QString& text, const Path& dir,
                                              const std::optional<QString>& locale, const std::vector<Edit>& edits,
                                              bool cleanup, const QDateTime& at) override;
    [[nodiscard]] Result<void> writeShape(const ShapingOutcome& outcome, const Path& dir) override;
};

} // namespace tolva
