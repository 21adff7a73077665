#include "ui/window/PageParts.h"

#include "ui/kit/Look.h"
#include "ui/kit/WindowParts.h"

#include <QLabel>
#include <QScrollArea>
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
    side->setAutoFillBackground(true);
    QPalette palette = side->palette();
    palette.setColor(QPalette::Window, Look::sidebar());
    side->setPalette(palette);
    column = new QVBoxLayout(side);
    column->setContentsMargins(10, 14, 10, 14);
    column->setSpacing(2);
    return side;
}

QScrollArea* scroll(QWidget* content)
{
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // Pages flow down; their rows fit the width they are given.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A style sheet on the area reaches its scroll bar too, which then needs a look of its own: a thin handle
    // on a clear track, without arrows.
    area->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 2px 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 56); border-radius: 4px; min-height: 28px; }"
        "QScrollBar::handle:vertical:hover { background: rgba(255, 255, 255, 96); }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    area->setWidget(content);
    return area;
}

} // namespace tolva::PageParts
