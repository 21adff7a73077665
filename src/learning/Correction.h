#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace tolva::Correction {

/// A stretch of a text in UTF-16 units.
struct Span {
    qsizetype location = 0;
    qsizetype length = 0;
    [[nodiscard]] qsizetype end() const { return location + length; }
    friend bool operator==(const Span&, const Span&) = default;
};

/// One white-space separated piece of a text that holds a letter or a number.
struct Token {
    QString text; ///< the whole piece, punctuation included
    QString core; ///< from its first to its last letter or number
    QString key;  ///< `key(core)`
    bool lead = false;
    QString trail;
    Span range;
};

enum class Step { same, changed, dropped, added };

struct Op {
    Step step = Step::same;
    std::optional<int> d;
    std::optional<int> f;
    friend bool operator==(const Op&, const Op&) = default;
};

/// Where the delivered tokens lie in the field tokens: [start, end) and the alignment in text order.
struct Place {
    int start = 0;
    int end = 0;
    std::vector<Op> ops;
};

/// A half-open range of token indices.
struct Indices {
    int lower = 0;
    int upper = 0;
    [[nodiscard]] int size() const { return upper - lower; }
    [[nodiscard]] bool isEmpty() const { return upper <= lower; }
    friend bool operator==(const Indices&, const Indices&) = default;
};

/// One changed stretch: delivered tokens `old` against field tokens `now`.
struct Region {
    Indices old;
    Indices now;
    friend bool operator==(const Region&, const Region&) = default;
};

/// The largest product of two token counts that is aligned.
inline constexpr qint64 maxCells = 20'000'000;
inline constexpr double soundCeiling = 0.34;
inline constexpr double letterCeiling = 0.6;

/// Lower-cased, folded, curly apostrophe straightened.
[[nodiscard]] QString key(QStringView text);
/// The letters and numbers of the key.
[[nodiscard]] QString letters(QStringView text);
/// The phonetic key.
[[nodiscard]] QString sound(QStringView text);
/// Edit distance over characters divided by the longer character count.
[[nodiscard]] double distance(QStringView a, QStringView b);
/// (sound, letters) distances of what was heard and what was written.
[[nodiscard]] std::pair<double, double> distances(QStringView heard, QStringView written);
[[nodiscard]] bool soundAlike(QStringView a, QStringView b);

[[nodiscard]] std::vector<Token> tokens(QStringView text);

struct Located {
    Place place;
    bool twice = false;
};
/// Aligns the delivered tokens (not empty) in the field tokens (not empty); `near` is a field token index.
[[nodiscard]] Located locate(const std::vector<Token>& delivered, const std::vector<Token>& field,
                             std::optional<int> near);

} // namespace tolva::Correction
