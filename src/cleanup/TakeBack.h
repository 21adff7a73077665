#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace tolva {

/// The record of one take-back repair.
struct TakeBackFire {
    QString rule;    ///< "restart", "swap: number", "swap: colour:box, repeated \"the\"", "swap: noun"…
    QString cue;     ///< the cue as written, from its first word to its last
    QString removed; ///< what was cut, trimmed of spaces and tabs
    QString before;
    QString after;
    friend bool operator==(const TakeBackFire&, const TakeBackFire&) = default;
};

/// The English rules that find a spoken take-back ("at five, no, six") and cut the words taken back.
namespace TakeBack {

/// One word of a text, with its place in UTF-16 units.
struct W {
    QString text;
    QString lower; ///< lower case, curly apostrophes straightened
    qsizetype start = 0;
    qsizetype length = 0;
    bool sentenceStart = false;
    [[nodiscard]] qsizetype end() const { return start + length; }
};

[[nodiscard]] std::vector<W> words(QStringView text);

/// The cue phrases, longest first where one contains another, each as its words.
[[nodiscard]] const std::vector<QStringList>& cueList();

[[nodiscard]] bool isNumberish(const W& w);
[[nodiscard]] bool neverCapitalised(const W& w);
/// "number", "range", "weekday", "month", "colour", "day", "name", or nothing.
[[nodiscard]] std::optional<QString> kindOf(const std::vector<W>& group);
/// "colour:car" for "red car": the kind of the modifier and the head word.
[[nodiscard]] std::optional<QString> headKind(const std::vector<W>& group);
/// The shared kind and how many words after the cue redo `x`, when they do.
[[nodiscard]] std::optional<std::pair<QString, int>> sameKind(const std::vector<W>& x, const std::vector<W>& y);
/// Whether swapping would break a numeric range ("from two to three, no, four to five").
[[nodiscard]] bool redoesRange(const std::vector<W>& tokens, qsizetype xFirst, qsizetype yLast);

/// One repair pass over `text`: the first take-back its rules accept, repaired; nothing when none qualifies.
[[nodiscard]] std::optional<std::pair<QString, TakeBackFire>> fireOnce(QStringView text);

/// Whether the repair words `count` tokens from `from` fit in the place of the words taken back, in `text`.
/// Exposed for tests; the repair pass calls it with its own sentence start.
[[nodiscard]] bool standsIn(QStringView text, qsizetype from, int count, const QString& kind, qsizetype xFirst,
                            qsizetype sentenceStart);

/// Joins two texts after a cut: trimmed, one blank between, a capital after a sentence end.
[[nodiscard]] QString mend(QStringView left, QStringView right);

} // namespace TakeBack
} // namespace tolva
