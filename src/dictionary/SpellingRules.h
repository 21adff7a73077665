#pragma once

#include "base/Regex.h"
#include "dictionary/WordList.h"
#include "dictionary/WordRules.h"

#include <memory>

namespace tolva::WordRules {

/// Wherever `phrase` is heard as whole words, write `written`.
struct Rule {
    QString phrase;
    QString written;
    std::shared_ptr<const Regex> regex;
    /// Lower-case ASCII texts every match must contain: whole words (`true`) or parts of words. A cheap test
    /// that lets a rule skip the expression engine on a text that cannot hold it.
    std::vector<std::pair<QString, bool>> hints;
};

struct Match {
    qsizetype start = 0;
    qsizetype length = 0;
    QString written;
};

struct Change {
    QString heard;
    QString written;
    friend bool operator==(const Change&, const Change&) = default;
};

struct Replaced {
    QString text;
    std::vector<Change> changes;
};

/// The ordered rules of a word list and its entries: the word itself when it keeps its own letter case, each
/// safe variant, each learned pair. Longer phrases come first.
[[nodiscard]] std::vector<Rule> rules(const std::vector<WordList::Word>& words, const Entries& entries);
/// Where the rules apply, without overlaps, sorted by position; UTF-16 offsets.
[[nodiscard]] std::vector<Match> matches(QStringView text, const std::vector<Rule>& rules);
[[nodiscard]] Replaced replaced(QStringView text, const std::vector<Rule>& rules);
[[nodiscard]] QString apply(QStringView text, const std::vector<Rule>& rules);

/// The rules in force, rebuilt only when either dictionary file changed.
[[nodiscard]] std::vector<Rule> current();
/// `replaced` with the rules in force, text only.
[[nodiscard]] QString apply(QStringView text);
/// Eight lower-case hexadecimal digits naming the rules in force; nothing without rules.
[[nodiscard]] std::optional<QString> currentFingerprint();
[[nodiscard]] std::optional<QString> fingerprint(const std::vector<Rule>& rules);

} // namespace tolva::WordRules
