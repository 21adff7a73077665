#pragma once

#include "learning/Finding.h"

#include "dictionary/WordList.h"
#include "dictionary/WordRules.h"

#include <QDateTime>

#include <vector>

namespace tolva::Correction {

/// What one edit of a paste teaches: a reason that stopped the reading early, or one finding per region.
struct Reading {
    std::optional<Reason> reason;
    std::vector<Finding> findings;

    /// Empty when the reading has a reason; else the findings' lessons in order.
    [[nodiscard]] std::vector<Lesson> lessons() const;
    /// The log line's summary, given how many lessons the dictionary took.
    [[nodiscard]] QString summary(qsizetype learned) const;
    [[nodiscard]] QString summary() const { return summary(static_cast<qsizetype>(lessons().size())); }
    /// Every finding explained.
    [[nodiscard]] QString why() const;
};

[[nodiscard]] Reading read(const QString& delivered, const QString& fieldNow, const std::vector<WordList::Word>& words,
                           const WordRules::Entries& entries, const Judge& judge, const QDateTime& at);

} // namespace tolva::Correction
