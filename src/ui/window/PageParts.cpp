/*
 * Builds the shared frame of the window's pages: a title, a coloured sidebar and a scrolling body.
 * `scrollingPage` wraps a layout in a holder widget and hands that to `scroll`.
 */
#include "ui/window/PageParts.h"

#include "ui/kit/Look.h"
#include "ui/kit/OverlayScrollView.h"
#include "ui/kit/WindowParts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tolva::PageParts {

QLabel* title(const QString& text)
{
    QLabel* label = WindowParts::label(text);
    label->setFont(medium(TextStyle::heading));
    return label;
}

QWidget* sidebar(QVBoxLayout*& column)
{
    auto* side = new QWidget;
    side->setFixedWidth(Look::sidebarWidth);
    // A child widget leaves its background unpainted by default, so the palette colour would not
    // show without this.
    side->setAutoFillBackground(true);
    QPalette palette = side->palette();
    palette.setColor(QPalette::Window, Look::sidebar());
    side->setPalette(palette);
    column = new QVBoxLayout(side);
    column->setContentsMargins(10, 14, 10, 14);
    column->setSpacing(2);
    return side;
}

OverlayScrollView* scroll(QWidget* content)
{
    // The scroller floats in the page's right margin, so the rows keep their width when it appears.
    auto* area = new OverlayScrollView(Look::paneInset);
    area->setWidget(content);
    return area;
}

OverlayScrollView* scrollingPage(QLayout* content)
{
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    // The right margin is 0 because `scroll` already keeps a gutter of `paneInset` there.
    column->setContentsMargins(Look::paneInset, Look::paneInset, 0, Look::paneInset);
    column->addLayout(content);
    column->addStretch();
    return scroll(holder);
}

} // namespace tolva::PageParts
