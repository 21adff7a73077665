#pragma once

#include <QString>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace tolva::PageParts {

/// A page's title line.
[[nodiscard]] QLabel* title(const QString& text);
/// A sidebar panel of the sidebar's colour and width; its rows go into `column`.
[[nodiscard]] QWidget* sidebar(QVBoxLayout*& column);
/// A frameless scroll area over the window's ground, holding `content`.
[[nodiscard]] QScrollArea* scroll(QWidget* content);

} // namespace tolva::PageParts
