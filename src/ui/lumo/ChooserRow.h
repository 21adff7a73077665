#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace tolva {

/// A connected coding agent offered on the chooser row.
struct ChooserAgent {
    QString id;
    QString label;
};

/// The chooser row's contents: the ways to finish a capture that could not be pasted on its own, in order, with
/// their keys (which the log names), icons and hover texts, and the room they take.
class ChooserRow {
public:
    struct Button {
        QString key;  // "resume", "paste", "save", "copy", "send:<id>", "cancel"
        QString icon; // empty for an agent, which shows its label
        QString title;
        bool dimmed = false;
    };
    /// The width of a text in the row's type; the view measures with its font, tests with a rule.
    using Measure = std::function<double(const QString& text)>;

    static constexpr double iconWidth = 28;
    static constexpr double gap = 6;
    static constexpr double inset = 6;

    std::vector<ChooserAgent> agents;
    std::optional<QString> pasteHint;
    bool resumable = false;
    bool checkShown = true;

    [[nodiscard]] std::vector<Button> buttons() const;
    /// The hover text and accessible name of a key; nothing for an unknown key or a paste without a hint.
    [[nodiscard]] std::optional<QString> choiceLabel(const QString& key) const;
    /// The name a click on `key` is logged under.
    [[nodiscard]] static QString logName(const QString& key);
    /// The width of an agent's button for its label.
    [[nodiscard]] static double nameWidth(const QString& label, const Measure& measure);
    /// The width of the body while the row shows.
    [[nodiscard]] double width(const Measure& nameMeasure) const;
    /// The width the hover label needs so that the text of each button fits over it: twice the farthest
    /// reach of a centred chip from the sphere's centre.
    [[nodiscard]] double labelSpan(const Measure& nameMeasure, const Measure& chip) const;
};

} // namespace tolva
