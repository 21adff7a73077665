#pragma once

#include "learning/Correction.h"
#include "learning/Reading.h"

#include <QString>

#include <optional>

namespace tolva::Correction {

/// Where a pasted text stands in a field while the user edits around it and inside it. Positions are UTF-16
/// units from the start of the field; every text fed is a stretch of the field starting at `at`.
class Watch {
public:
    enum class Status { looking, following, gone, skipped };

    static constexpr qsizetype margin = 1000;
    static constexpr qsizetype slack = 500;
    static constexpr qsizetype caretSlack = 256;
    static constexpr qsizetype blind = 20'000;

    explicit Watch(QString delivered);

    /// The stretch of the field to read next, or nothing when no stretch will do.
    [[nodiscard]] std::optional<Span> span(qsizetype count, std::optional<qsizetype> caret) const;
    Status feed(const QString& text, qsizetype at, qsizetype count, std::optional<qsizetype> caret);
    /// The same watch counted in characters (code points) as a field's stretches count them, each held as one unit
    /// and one outside the basic plane as U+FFFD, given the field's whole text that it was last fed from.
    [[nodiscard]] Watch inCharacters(QStringView whole) const;
    /// Whether `text`, the stretch of the field from `at`, shows the text around the paste as last seen, where it
    /// was or moved by the field's growth; true while the paste has not been found.
    [[nodiscard]] bool holds(const QString& text, qsizetype at, qsizetype count) const;

    /// The reading of the edit; nothing when the paste was never found.
    [[nodiscard]] std::optional<Reading> reading(const std::vector<WordList::Word>& words,
                                                 const WordRules::Entries& entries, const Judge& judge,
                                                 const QDateTime& at) const;

    [[nodiscard]] bool found() const { return m_last.has_value(); }
    [[nodiscard]] bool edited() const { return m_edited; }
    [[nodiscard]] std::optional<Span> place() const { return m_place; }
    [[nodiscard]] qsizetype typedBefore() const { return m_typedBefore; }
    [[nodiscard]] qsizetype typedAfter() const { return m_typedAfter; }
    [[nodiscard]] const std::optional<QString>& last() const { return m_last; }
    [[nodiscard]] int reads() const { return m_reads; }
    [[nodiscard]] const QString& delivered() const { return m_delivered; }

    /// How much of `units` (read away from the paste) the user typed onto it: the rest of a glued word, then
    /// up to `words` words on the same line.
    [[nodiscard]] static qsizetype typedOn(QStringView units, int words, bool joined);
    /// Equal units at the start and, not overlapping them, at the end.
    [[nodiscard]] static std::pair<qsizetype, qsizetype> common(QStringView a, QStringView b);
    /// Whether the text still holds enough of the paste's words unchanged.
    [[nodiscard]] bool recognisable(QStringView text) const;

private:
    struct Window {
        Span range;
        QString text;
    };
    struct Moved {
        Span place;
        qsizetype before = 0;
        qsizetype after = 0;
    };

    Status look(const QString& text, qsizetype at, qsizetype count, std::optional<qsizetype> caret);
    Status keep(const QString& text, qsizetype at, qsizetype count);
    [[nodiscard]] Moved follow(qsizetype from, qsizetype to, qsizetype now, const QString& text, qsizetype at) const;
    [[nodiscard]] static Window around(Span place, const QString& text, qsizetype at);

    QString m_delivered;
    std::vector<Token> m_pasted;
    qsizetype m_length = 0;
    std::optional<Span> m_place;
    qsizetype m_typedBefore = 0;
    qsizetype m_typedAfter = 0;
    std::optional<Window> m_window;
    qsizetype m_count = 0;
    bool m_over = false;
    std::optional<QString> m_last;
    int m_reads = 0;
    bool m_edited = false;
};

} // namespace tolva::Correction
