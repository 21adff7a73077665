/*
 * Carries a text through one shaping attempt and measures it. `outcome` picks the dictionary names
 * found in the text, hands them to the engine's `shape`, tests the answer with `accept` and races
 * all this against a budget that grows with the word count. `await` is the outer bound for a
 * blocked caller. The times share one start in monotonic seconds, so the budget, the wait and the
 * logged milliseconds agree.
 */
#include "shaping/Shape.h"

#include "base/Clock.h"
#include "base/Regex.h"
#include "base/Text.h"
#include "dictionary/WordList.h"
#include "shaping/ShapeClock.h"

#include <QRegularExpression>

#include <chrono>
#include <cmath>

namespace tolva {

ShapeOptions ShapeOptions::asked(bool cleanup, bool concise, bool adapt, bool cloud)
{
    return ShapeOptions{cleanup, concise && cloud, adapt};
}

QString ShapeOptions::logName() const
{
    QStringList on;
    if (cleanup)
        on << QStringLiteral("cleanup");
    if (concise)
        on << QStringLiteral("concise");
    if (adapt)
        on << QStringLiteral("adapt");
    return on.join(u'+');
}

QString ShapeOptions::localPrompt(std::optional<AppKind> kind, const QStringList& names) const
{
    // The app kind is named only when adapting is on and the kind is known; otherwise the general
    // sentence is used.
    QString prompt = adapt && kind ? QStringLiteral("Shape this dictation for %1.").arg(AppKinds::promptName(*kind))
                                   : QStringLiteral("Shape this dictation.");
    if (!names.isEmpty())
        prompt += QStringLiteral("\nSpell these names exactly as written: ") + names.join(QStringLiteral(", ")) + u'.';
    return prompt;
}

QString Shape::Outcome::logLine() const
{
    // A refused answer still has its text, so its word counts are logged beside the reason; a
    // timeout gives just "fallback timeout 2300 ms".
    QString line = accepted ? QStringLiteral("accepted %1 ms").arg(ms)
                            : QStringLiteral("fallback %1 %2 ms").arg(reason.value_or(QStringLiteral("?"))).arg(ms);
    QStringList notes;
    if (serverMs)
        notes << QStringLiteral("server %1 ms").arg(*serverMs);
    if (text)
        notes << QStringLiteral("%1 to %2 words").arg(wordsIn).arg(wordsOut);
    if (stream)
        notes << *stream;
    if (!notes.isEmpty())
        line += QStringLiteral(" (") + notes.join(QStringLiteral(", ")) + u')';
    return line;
}

int Shape::wordCount(QStringView text)
{
    int count = 0;
    for (const auto& word : Text::words(text)) {
        const QStringView piece = text.mid(word.start, word.length);
        if (std::any_of(piece.begin(), piece.end(), [](QChar c) { return c.isLetter(); }))
            ++count;
    }
    return count;
}

bool Shape::worthAsking(QStringView text) { return wordCount(text) >= minWords; }

// 50 words give 2 + 0.02 * 50 = 3 s, and the cap is reached at 650 words. Numbers in digits add no
// time, as `wordCount` skips them.
double Shape::budget(QStringView text) { return std::min(2.0 + 0.02 * wordCount(text), 15.0); }

namespace {

/// Case- and accent-blind form of a text, for finding names in it.
QString folded(QStringView text)
{
    // Decomposition splits an accented letter into its base letter and combining marks; dropping
    // the marks turns "é" into "e". Both the text and the entry must go through this, or they
    // would not meet.
    QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    return Text::foldCase(out);
}

QString tidied(const QString& word)
{
    return word.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).join(u' ');
}

} // namespace

QStringList Shape::names(QStringView text, const QStringList& dictionary)
{
    QStringList found;
    if (dictionary.isEmpty())
        return found;
    const QString haystack = folded(text);
    for (const QString& word : dictionary) {
        // Runs of white space become one space first, so that blank entries and those differing
        // only in spacing are skipped.
        const QString entry = tidied(word);
        if (entry.isEmpty() || found.contains(entry))
            continue;
        // The lookarounds keep "Ann" from matching inside "Anna" or "Ann2". A plain \b would fail
        // for an entry that ends in a symbol, such as "C++" before a space. The entry is escaped
        // because it is text, not a pattern.
        auto regex = Regex::make(QStringLiteral("(?<![\\p{L}\\p{N}])") + Regex::escape(folded(entry)) +
                                 QStringLiteral("(?![\\p{L}\\p{N}])"));
        if (regex && regex->contains(haystack))
            found << entry;
    }
    return found;
}

qint64 Shape::msSince(double start) { return static_cast<qint64>(std::llround((monotonicSeconds() - start) * 1000.0)); }

Shape::Outcome Shape::timedOut(double start)
{
    // `accepted` stays false and `text` unset, which tells the caller to keep its own words.
    Outcome late;
    late.ms = msSince(start);
    late.reason = QStringLiteral("timeout");
    return late;
}

Shape::Outcome Shape::await(const Task<Outcome>& shaping, QStringView text, double start)
{
    constexpr double graceSeconds = 2.0;
    // The time already spent is taken off: 50 words asked 1 s ago leave 3 + 2 - 1 = 4 s. When
    // nothing is left the wait is 0 ms, never negative.
    const double left = start + budget(text) + graceSeconds - monotonicSeconds();
    if (std::optional<Outcome> outcome =
            shaping.wait(std::chrono::milliseconds(std::llround(std::max(left, 0.0) * 1000))))
        return *std::move(outcome);
    return timedOut(start);
}

Task<Shape::Outcome> ShapeEngine::outcome(const QString& text, const std::optional<QString>& locale,
                                          const ShapeOptions& options, const std::optional<AppTarget>& app)
{
    const double start = monotonicSeconds();
    const double budget = Shape::budget(text);
    const QString model = name();
    auto fallback = [start] { return Shape::timedOut(start); };
    // The arguments are captured by value, as the work may go on after this call returns; `this`
    // is a bare pointer, so the engine must outlive the work.
    auto work = [this, text, locale, options, app, start, budget, model](CancelToken cancel) {
        // One loaded list serves both the names sent to the engine and the later test, so the two
        // cannot disagree about the dictionary.
        const QStringList dictionary = ShapeDictionary::load();
        const QStringList names = Shape::names(text, dictionary);
        Promise<Shape::Outcome> done;
        shape(text, options, app, names, locale, budget, cancel)
            .then(inlineExecutor(), [done, text, dictionary, start, model](const std::optional<QString>& answer) {
                Shape::Outcome out;
                out.model = model;
                if (!answer) {
                    out.reason = QStringLiteral("no answer");
                    out.ms = Shape::msSince(start);
                    done.resolve(out);
                    return;
                }
                const QString shaped = answer->trimmed();
                // The text is kept even when `accept` refuses it, so callers must look at
                // `accepted` before using it.
                out.text = shaped;
                out.wordsIn = Shape::wordCount(text);
                out.wordsOut = Shape::wordCount(*answer);
                out.reason = Shape::accept(text, shaped, dictionary);
                out.accepted = !out.reason;
                out.ms = Shape::msSince(start);
                done.resolve(out);
            });
        return done.task();
    };
    return ShapeClock::within<Shape::Outcome>(fallback, budget, work);
}

QStringList ShapeDictionary::load()
{
    QStringList words;
    for (const WordList::Word& word : WordList::load())
        words << word.word;
    return words;
}

} // namespace tolva
