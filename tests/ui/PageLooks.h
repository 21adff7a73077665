#pragma once

#include "ui/kit/PaletteButton.h"
#include "ui/kit/PaletteMenu.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace tolva::test {

/// The words a label shows, also when they are set as rich text.
inline QString shownText(const QLabel& label)
{
    if (label.textFormat() != Qt::RichText)
        return label.text();
    return QTextDocumentFragment::fromHtml(label.text()).toPlainText();
}

/// How many visible labels of `view` show `text`, or begin with it when `whole` is false.
inline int showing(QWidget* view, const QString& text, bool whole = true)
{
    int found = 0;
    for (QLabel* label : view->findChildren<QLabel*>()) {
        const QString words = shownText(*label);
        found += label->isVisibleTo(view) && (whole ? words == text : words.startsWith(text));
    }
    return found;
}

/// The visible pill of `view` with that title or accessible name.
inline PaletteButton* pillOf(QWidget* view, const QString& title)
{
    for (auto* button : view->findChildren<PaletteButton*>())
        if (button->isVisibleTo(view) && (button->text() == title || button->accessibleName() == title))
            return button;
    return nullptr;
}

/// Runs `look` once, as soon as the pop-up menu is open. The menu runs a loop of its own, so whatever a test
/// does with it happens inside that loop; `probe` must live until the menu has closed.
inline void whenMenuOpens(QTimer& probe, std::function<void(QMenu&)> look)
{
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&probe, look = std::move(look)] {
        QMenu* menu = PaletteMenu::current();
        if (!menu || !menu->isVisible())
            return;
        probe.stop();
        look(*menu);
    });
    probe.start();
}

/// Leaves a picture of `view` in TOLVA_TEST_SHOTS, when that names a folder, for a person to look at.
inline void picture(QWidget* view, const QString& name)
{
    if (const QString folder = qEnvironmentVariable("TOLVA_TEST_SHOTS"); !folder.isEmpty())
        view->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace tolva::test
