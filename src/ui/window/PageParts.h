#pragma once

#include "ui/kit/OverlayScrollView.h"

#include <QString>

class QLabel;
class QLayout;
class QVBoxLayout;
class QWidget;

namespace tolva::PageParts {

/// A page's title line.
[[nodiscard]] QLabel* title(const QString& text);
/// A sidebar panel of the sidebar's colour and width; its rows go into `column`.
[[nodiscard]] QWidget* sidebar(QVBoxLayout*& column);
/// A frameless scroll view over the window's ground, holding `content`. Its scroller floats in a gutter as wide
/// as the page's margin at the right of `content`: the page gives it the right edge of the pane and keeps no right
/// margin of its own there.
[[nodiscard]] OverlayScrollView* scroll(QWidget* content);
/// A page that scrolls when the window is too short for it: `content` within the page's margins, with room left
/// under it, the scroller floating in the right margin.
[[nodiscard]] OverlayScrollView* scrollingPage(QLayout* content);

} // namespace tolva::PageParts
