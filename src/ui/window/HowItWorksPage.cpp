/*
 * Shows the keys for talking and drawing, and a link that copies the agents' connect line, as
 * three labelled groups in one scrolling column. The rows are made from the current settings, so
 * rebuild() throws the column away and makes it anew, once in the constructor and again at every
 * show.
 */
#include "ui/window/HowItWorksPage.h"
#include "ui/window/PageParts.h"

#include "agents/Agents.h"
#include "settings/KeyCombo.h"
#include "settings/Settings.h"
#include "ui/kit/Colors.h"
#include "ui/kit/KeyCap.h"
#include "ui/kit/LinkLabel.h"
#include "ui/kit/Look.h"
#include "ui/kit/WindowParts.h"
#include "ui/window/KeyWords.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace tolva {
namespace {

// The pen row in rebuild() is made without this helper and passes the same 52; change both
// together to keep the rows alike.
QWidget* keyRow(const QString& what, const std::vector<KeyCap::Key>& keys)
{
    return WindowParts::row({WindowParts::label(what, Qt::white, WindowParts::Weight::regular)},
                            KeyCap::row(keys, KeyCap::Size::large), 52);
}

KeyCap::Line sentenceLine() { return {font(TextStyle::body), Qt::white, 17, 5, KeyCap::Size::small}; }

} // namespace

HowItWorksPage::HowItWorksPage(QWidget* parent) : QWidget(parent), m_rows(new QVBoxLayout)
{
    // The keys take more room than the smallest window has: the page scrolls.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(PageParts::scrollingPage(m_rows));
    rebuild();
}

// The keys may have been changed in the settings while the page was hidden.
void HowItWorksPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    rebuild();
}

void HowItWorksPage::rebuild()
{
    // Deleting the column's widget deletes its labels, groups and rows too.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto* title = PageParts::title(QStringLiteral("How it works"));

    std::vector<QWidget*> talk;
    // Two settings feed this group: holdToCapture() the hold row, holdKey() the start and stop
    // row. For either, the shortcut choice shows the keys of its combination, another choice shows
    // a single cap, and one without a cap leaves the row out. If both are left out, the Escape row
    // still stands, so the group is never empty.
    const QString holdRow = QStringLiteral("Hold, talk, let go: the words are pasted at the cursor");
    if (Settings::holdToCapture() == HoldKey::shortcut)
        talk.push_back(keyRow(holdRow, KeyCap::Key::keys(Settings::shortcut(Shortcut::hold))));
    else if (const auto hold = KeyWords::holdCap(Settings::holdToCapture()))
        talk.push_back(keyRow(holdRow, {*hold}));
    // Only the keys in force: the shortcut starts captures only while it is the start key.
    if (Settings::holdKey() == HoldKey::shortcut)
        talk.push_back(keyRow(QStringLiteral("Start or stop a capture"),
                              KeyCap::Key::keys(Settings::shortcut(Shortcut::dictate))));
    else if (const auto tap = KeyWords::holdCap(Settings::holdKey()))
        talk.push_back(keyRow(QStringLiteral("Tap to start a capture, tap again to stop it"), {*tap}));
    // Escape pauses a capture; the paused take waits for a choice, nothing is thrown away.
    talk.push_back(keyRow(QStringLiteral("Pause a capture"), {KeyCap::Key::esc()}));

    // The pen key sits inside the sentence, so this row has no control at its end and passes null
    // for it.
    const KeyCap::Key pen = KeyWords::drawCap(Settings::drawKey());
    std::vector<QWidget*> draw{
        WindowParts::row({KeyCap::sentence({QStringLiteral("While you talk, hold"), std::vector<KeyCap::Key>{pen},
                                            QStringLiteral("and drag to draw a mark on the screen")},
                                           sentenceLine())},
                         nullptr, 52),
        keyRow(QStringLiteral("Undo the last mark"), KeyWords::undoKeys(Settings::penKeys())),
        keyRow(QStringLiteral("Clear the marks"), KeyWords::clearKeys(Settings::penKeys())),
    };

    // The command is asked for at the click, not when the page is built. The callback captures
    // nothing, so it doesn't depend on this page.
    auto* connectLine =
        new LinkedWords(QStringLiteral("Copy the connect line"),
                        QStringLiteral(" and paste it into any agent. Then pick it on the command bar."),
                        [] { QGuiApplication::clipboard()->setText(Agents::connectCommand()); });
    connectLine->setObjectName(QStringLiteral("connectLine"));
    connectLine->setContentsMargins(0, 12, 0, 12);

    // One widget holds the whole page, which leaves the next rebuild a single item to take out of
    // m_rows.
    auto* column = new QWidget;
    (void)WindowParts::pageStack({title, WindowParts::label(QStringLiteral("Talk")), WindowParts::group(talk),
                                  WindowParts::label(QStringLiteral("Draw")), WindowParts::group(draw),
                                  WindowParts::label(QStringLiteral("Agents")), WindowParts::group({connectLine})},
                                 column);
    m_rows->addWidget(column);
}

} // namespace tolva
