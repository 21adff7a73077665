#pragma once

#include "base/Task.h"
#include "shaping/AppKind.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tolva {

/// What shaping may do with a text.
struct ShapeOptions {
    bool cleanup = false;
    bool concise = false;
    bool adapt = false;

    /// The options an engine gets: concise survives only for the cloud engine.
    [[nodiscard]] static ShapeOptions asked(bool cleanup, bool concise, bool adapt, bool cloud);
    [[nodiscard]] bool any() const { return cleanup || concise || adapt; }
    /// "cleanup+concise+adapt", the names of the options that are on.
    [[nodiscard]] QString logName() const;
    /// The instruction the local model gets for one text.
    [[nodiscard]] QString localPrompt(std::optional<AppKind> kind, const QStringList& names) const;
    friend bool operator==(const ShapeOptions&, const ShapeOptions&) = default;
};

namespace Shape {

/// The result of one shaping attempt.
struct Outcome {
    std::optional<QString> text;
    std::optional<QString> model;
    qint64 ms = 0;
    std::optional<qint64> serverMs;
    bool accepted = false;
    std::optional<QString> reason;
    int wordsIn = 0;
    int wordsOut = 0;
    std::optional<QString> stream;

    /// The outcome as one log line: "accepted 840 ms (12 to 11 words)".
    [[nodiscard]] QString logLine() const;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

/// The shortest text worth shaping, in words.
constexpr int minWords = 4;

/// Words that hold at least one letter: a number in digits is not a word.
[[nodiscard]] int wordCount(QStringView text);
[[nodiscard]] bool worthAsking(QStringView text);
/// Seconds a text may take to shape: 2 s and 20 ms a word, at most 15 s.
[[nodiscard]] double budget(QStringView text);
/// The dictionary entries that occur in `text` as whole words, ignoring case and accents, in dictionary order.
[[nodiscard]] QStringList names(QStringView text, const QStringList& dictionary);
/// Why a shaped text may not replace the cleaned one, or nothing when it may.
[[nodiscard]] std::optional<QString> accept(const QString& input, const QString& output, const QStringList& dictionary);
/// Elapsed milliseconds since `start` (monotonic seconds), rounded half away from zero.
[[nodiscard]] qint64 msSince(double start);
/// The outcome of a shaping asked at `start` (monotonic seconds) that did not end in time: the words go as they
/// are.
[[nodiscard]] Outcome timedOut(double start);
/// Waits for the outcome of a shaping of `text` asked at `start`. The engines keep to the budget themselves;
/// this bound, a while after it, only holds when the side that ends their race never runs (a main thread that
/// does not come back to its event loop), so that the words still go. Blocking, never on the main thread.
[[nodiscard]] Outcome await(const Task<Outcome>& shaping, QStringView text, double start);

} // namespace Shape

/// A shaping engine: the cloud service or the local model.
class ShapeEngine {
public:
    virtual ~ShapeEngine() = default;
    [[nodiscard]] virtual QString name() const = 0;
    /// The shaped text, or nothing; `timeout` bounds the wait, and `cancel` ends it early, with nothing, once
    /// the caller no longer wants the answer.
    [[nodiscard]] virtual Task<std::optional<QString>> shape(const QString& text, const ShapeOptions& options,
                                                             const std::optional<AppTarget>& app,
                                                             const QStringList& names,
                                                             const std::optional<QString>& locale, double timeout,
                                                             const CancelToken& cancel) = 0;
    /// The outcome of shaping `text` within its budget; never fails. The standard one races `shape` against the
    /// budget and tests the answer.
    [[nodiscard]] virtual Task<Shape::Outcome> outcome(const QString& text, const std::optional<QString>& locale,
                                                       const ShapeOptions& options,
                                                       const std::optional<AppTarget>& app);
    /// Gets ready for a request that will come soon; returns at once.
    virtual void prewarm() {}
};

/// The dictionary's words, as the shaping hands them to the model.
namespace ShapeDictionary {
/// The `word` texts of the word list, in stored order.
[[nodiscard]] QStringList load();
} // namespace ShapeDictionary

} // namespace tolva
