#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>
#include <vector>

class QBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace tolva {

class PaletteButton;

/// The builders every page of the main window is assembled from: labels, settings rows, group cards, the page
/// column, pills and status dots. They keep no state; everything they make uses Qt's layouts.
namespace WindowParts {

enum class Weight { regular, medium };
enum class Pill { plain, primary, dim };
enum class Chevron { none, shown };

/// A one-line label at 13 points that ends in an ellipsis when it is given less room than its text.
[[nodiscard]] QLabel* label(const QString& text, const QColor& color = Qt::white, Weight weight = Weight::medium);
/// A one-line label set in a line box `lineHeight` tall, its glyphs centred in the box (the baseline is raised by
/// `baselineOffset` from where the font alone would put it); it ends in an ellipsis when given less room.
[[nodiscard]] QLabel* lineLabel(const QString& text, const QFont& font, double lineHeight,
                                const QColor& color = Qt::white);
/// How far a one-line text in a line box `lineHeight` tall is raised from the bottom of the box so that its
/// glyphs sit in the middle: half the room the font leaves, to the nearest whole point, halves away from zero.
[[nodiscard]] int baselineOffset(const QFont& font, double lineHeight);
/// Makes `label` a wrapping text whose every line is `lineHeight` tall, whatever the font's own line pitch.
void setWrappingText(QLabel& label, const QString& text, double lineHeight);
/// A settings row: the views on the left, the control pushed to the right edge, `height` tall.
[[nodiscard]] QWidget* row(const std::vector<QWidget*>& views, QWidget* control, int height = 44, int spacing = 10);
[[nodiscard]] QWidget* row(const QString& title, QWidget* control);
/// A group card holding rows one under another, 14 points in from its sides.
[[nodiscard]] QWidget* group(const std::vector<QWidget*>& rows);
/// The page column: a vertical stack at most the reading width wide, spacing 14.
[[nodiscard]] QVBoxLayout* pageStack(const std::vector<QWidget*>& views, QWidget* container);
/// Makes a button a pill: rounded, hairline border, the standard well.
void pill(PaletteButton& button);
/// Sets a pill's title and look; its width follows the title, between 44 and 260.
void setPill(PaletteButton& button, const QString& title, Chevron chevron = Chevron::none,
             const std::optional<QString>& icon = std::nullopt, Pill kind = Pill::plain, int sides = 12);
/// A 6-point round status dot, and the same centred in a 12-point slot.
[[nodiscard]] QWidget* dot(const QColor& color);
[[nodiscard]] QWidget* dotSlot(const QColor& color);

} // namespace WindowParts

} // namespace tolva
