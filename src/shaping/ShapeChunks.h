#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace tolva::ShapeChunks {

/// A stretch of a text as UTF-16 offsets [start, end).
struct Range {
    qsizetype start = 0;
    qsizetype end = 0;
    friend bool operator==(const Range&, const Range&) = default;
};

struct Sentence {
    /// From the first character to just after the end mark and the closing quotes that follow it.
    Range range;
    int words = 0;
};

enum class Opener { takeBack, other, unknown };

/// A group takes a further sentence only while it holds fewer words than this…
inline int fullWords = 20;
/// …and only if the words, the new sentence's included, stay at most this many.
inline int mostWords = 40;

[[nodiscard]] std::vector<Sentence> sentences(const QString& text);
/// Pieces between white space that hold a letter or a number.
[[nodiscard]] int wordCount(QStringView stretch);
/// Whether the text ends with a finished sentence.
[[nodiscard]] bool endsSentence(QStringView text);
/// How a sentence opens: with a spoken take-back ("no wait"), with something else, or not known yet.
[[nodiscard]] Opener opener(QStringView sentence, bool complete);
/// The chunks of a growing text that may be sent now, in text order.
[[nodiscard]] std::vector<Range> ready(const QString& text, bool lastComplete);
/// Every chunk of a finished text.
[[nodiscard]] std::vector<Range> chunks(const QString& text);
/// Shaped parts put back together: a blank line between parts when either holds a line break, else a space.
[[nodiscard]] QString join(const QStringList& parts);

} // namespace tolva::ShapeChunks
