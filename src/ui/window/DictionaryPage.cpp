/*
 * Edits the stored dictionary through two tabs that share one list layout: the words, and the
 * pairs learned from corrections. The page keeps no copy of the data: rebuild() empties the list,
 * loads the words and, for the learned tab, the rules, and makes new rows for the tab in m_tab.
 * Adding, editing and removing go to WordList or WordRules and then call rebuild(), which also
 * runs when DictionaryEvents reports a change made elsewhere. The learning switch stands apart and
 * writes straight to the settings.
 */
#include "ui/window/DictionaryPage.h"
#include "ui/window/PageParts.h"

#include "base/Log.h"
#include "dictionary/DictionaryEvents.h"
#include "dictionary/WordList.h"
#include "dictionary/WordRules.h"
#include "settings/Settings.h"
#include "ui/kit/Colors.h"
#include "ui/kit/ConfirmOverlay.h"
#include "ui/kit/EmptyState.h"
#include "ui/kit/FirstMouseSwitch.h"
#include "ui/kit/Look.h"
#include "ui/kit/PaletteButton.h"
#include "ui/kit/WindowParts.h"

#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tolva {
namespace {

// The button has no parent yet; the layout or row it is put in takes it over.
PaletteButton* smallPill(const QString& title, const std::optional<QString>& icon = std::nullopt)
{
    auto* button = new PaletteButton;
    WindowParts::pill(*button);
    WindowParts::setPill(*button, title, WindowParts::Chevron::none, icon);
    return button;
}

} // namespace

bool DictionaryPage::learning() { return Settings::learnFromCorrections(); }

void DictionaryPage::setLearning(bool on) { Settings::setLearnFromCorrections(on); }

DictionaryPage::DictionaryPage(QWidget* parent)
    : QWidget(parent), m_wordsTab(smallPill(QStringLiteral("Words"), QStringLiteral("icon-book-open"))),
      m_learnedTab(smallPill(QStringLiteral("Learned"), QStringLiteral("icon-bolt-vertical"))), m_add(new QLineEdit),
      m_learning(new FirstMouseSwitch), m_list(new QVBoxLayout)
{
    // The list's scroll view reaches the pane's right edge, its gutter standing for the right margin.
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(Look::paneInset, Look::paneInset, 0, Look::paneInset);
    page->setSpacing(12);
    auto* outer = new QVBoxLayout;
    // Gives the heading, the add row and the switch the right margin that the page layout leaves
    // at 0 for the list.
    outer->setContentsMargins(0, 0, Look::paneInset, 0);
    outer->setSpacing(12);
    page->addLayout(outer);
    auto* head = new QHBoxLayout;
    auto* title = PageParts::title(QStringLiteral("Dictionary"));
    head->addWidget(title);
    head->addStretch();
    head->addWidget(m_wordsTab);
    head->addWidget(m_learnedTab);
    outer->addLayout(head);
    // The tabs are plain buttons, not a checkable group: which one looks chosen is decided in
    // showTab().
    connect(m_wordsTab, &PaletteButton::clicked, this, [this] { showTab(Tab::words); });
    connect(m_learnedTab, &PaletteButton::clicked, this, [this] { showTab(Tab::learned); });

    m_add->setPlaceholderText(QStringLiteral("Add a word, a name or a term"));
    m_add->setAccessibleName(QStringLiteral("New word"));
    m_add->setFont(tolva::font(TextStyle::body));
    auto* addButton = smallPill(QStringLiteral("Add"));
    connect(addButton, &PaletteButton::clicked, this, &DictionaryPage::addTyped);
    connect(m_add, &QLineEdit::returnPressed, this, &DictionaryPage::addTyped);
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(m_add, 1);
    addRow->addWidget(addButton);
    outer->addLayout(addRow);

    // The state is read once, before the click is connected; from then on the person's clicks are
    // what writes the setting.
    m_learning->setChecked(learning());
    m_learning->setAccessibleName(QStringLiteral("Learn from my corrections"));
    connect(m_learning, &FirstMouseSwitch::clicked, this, [](bool on) { setLearning(on); });
    outer->addWidget(WindowParts::group({WindowParts::row(QStringLiteral("Learn from my corrections"), m_learning)}));

    auto* holder = new QWidget;
    // m_list was made without a parent. Setting it on the holder gives it an owner, and the
    // widgets that rebuild() adds become the holder's children.
    holder->setLayout(m_list);
    m_list->setContentsMargins(0, 0, 0, 0);
    page->addWidget(PageParts::scroll(holder), 1);

    connect(&DictionaryEvents::instance(), &DictionaryEvents::wordsChanged, this, &DictionaryPage::rebuild);
    connect(&DictionaryEvents::instance(), &DictionaryEvents::rulesChanged, this, &DictionaryPage::rebuild);
    // Colors the tabs and fills the list for the first time, so it comes after the list has its
    // holder.
    showTab(Tab::words);
}

// m_tab must be set before rebuild(), which picks the rows by it. Both pills are set again in
// full, title and icon included, so that the one left behind goes back to plain.
void DictionaryPage::showTab(Tab tab)
{
    m_tab = tab;
    WindowParts::setPill(*m_wordsTab, QStringLiteral("Words"), WindowParts::Chevron::none,
                         QStringLiteral("icon-book-open"),
                         tab == Tab::words ? WindowParts::Pill::primary : WindowParts::Pill::plain);
    WindowParts::setPill(*m_learnedTab, QStringLiteral("Learned"), WindowParts::Chevron::none,
                         QStringLiteral("icon-bolt-vertical"),
                         tab == Tab::learned ? WindowParts::Pill::primary : WindowParts::Pill::plain);
    rebuild();
}

// Serves both the Add button and the Return key. A text that is empty once tidied, such as spaces
// alone, stops here without touching the list; tidy() is only the test, and add() gets the text as
// typed.
void DictionaryPage::addTyped()
{
    const QString text = m_add->text();
    if (WordList::tidy(text).isEmpty())
        return;
    if (auto added = WordList::add(text)) {
        // The log says that a word was added, not which one.
        Log::write(QStringLiteral("dictionary: added a word from the dictionary page"));
        m_add->clear();
    }
    rebuild();
}

// Blocks in a modal dialog until it is closed. On Cancel ok is false, so edit() isn't called. A
// refused edit is logged, and the rebuilt rows then show the word as it is stored.
void DictionaryPage::editWord(const QString& id, const QString& current)
{
    bool ok = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("Edit word"), QStringLiteral("Word"),
                                               QLineEdit::Normal, current, &ok);
    if (ok && !WordList::edit(id, text))
        Log::write(QStringLiteral("dictionary: the edit was refused"));
    rebuild();
}

void DictionaryPage::rebuild()
{
    // takeAt() hands over the item but not its widget, so both are deleted; deleting a group takes
    // its rows and buttons with it. The closing stretch has no widget, and deleting null does
    // nothing.
    while (QLayoutItem* item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Loaded for both tabs: the learned tab walks the words too, to look up the pairs by word id.
    const std::vector<WordList::Word> words = WordList::load();
    if (m_tab == Tab::words) {
        if (words.empty()) {
            m_list->addWidget(new EmptyState(QStringLiteral("icon-book-open"), QStringLiteral("No words yet"),
                                             QStringLiteral("Add the names and terms Tolva should spell your way."),
                                             360));
        }
        std::vector<QWidget*> rows;
        for (const WordList::Word& word : words) {
            auto* edit = smallPill(QStringLiteral("Edit"));
            // The id and the text are copied into the handler, because the words vector is gone by
            // the time of a click.
            connect(edit, &PaletteButton::clicked, this,
                    [this, id = word.id, text = word.word] { editWord(id, text); });
            auto* remove = smallPill(QStringLiteral("Remove"));
            connect(remove, &PaletteButton::clicked, this, [this, id = word.id, text = word.word] {
                // The click only opens the question; the removal sits in the callback given to the
                // overlay. The overlay gets the whole window, not the list.
                ConfirmOverlay::show(QStringLiteral("Remove “%1” from the dictionary?").arg(text),
                                     QStringLiteral("Delete"), ConfirmOverlay::Style::destructive, window(),
                                     [this, id] {
                                         (void)WordList::remove(id);
                                         rebuild();
                                     });
            });
            auto* buttons = new QWidget;
            auto* line = new QHBoxLayout(buttons);
            line->setContentsMargins(0, 0, 0, 0);
            line->addWidget(edit);
            line->addWidget(remove);
            // The word comes first; one that was added automatically gets a dimmed "learned"
            // beside it.
            std::vector<QWidget*> names{WindowParts::label(word.word)};
            if (word.isAutomatic())
                names.push_back(
                    WindowParts::label(QStringLiteral("learned"), qColor(Theme::dimmed), WindowParts::Weight::regular));
            rows.push_back(WindowParts::row(names, buttons));
        }
        // With no words the placard above stands alone, without an empty group under it.
        if (!rows.empty())
            m_list->addWidget(WindowParts::group(rows));
    } else {
        const WordRules::Rules rules = WordRules::load();
        std::vector<QWidget*> rows;
        for (const WordList::Word& word : words) {
            // Rules are found by word id, so the pairs follow the order of the words, and rules
            // whose word is no longer in the list are not shown. A word with three pairs gives
            // three rows; one without rules or without learned pairs gives none.
            const auto entry = rules.words.find(word.id);
            if (entry == rules.words.end() || !entry->second.learned)
                continue;
            for (const WordRules::Learned& pair : *entry->second.learned) {
                auto* remove = smallPill(QStringLiteral("Remove"));
                connect(remove, &PaletteButton::clicked, this, [this, heard = pair.heard, id = word.id] {
                    // A pair is named by what was heard and the word's id together, since one word
                    // can hold several. After a failure the message is logged and the rebuild
                    // shows what is still stored.
                    if (auto forgot = WordRules::forget(heard, id); !forgot)
                        Log::write(QStringLiteral("dictionary: could not forget a pair: ") + forgot.error().message);
                    rebuild();
                });
                rows.push_back(WindowParts::row(
                    {WindowParts::label(pair.heard, qColor(Theme::dimmed), WindowParts::Weight::regular),
                     WindowParts::label(QStringLiteral("→")), WindowParts::label(pair.written)},
                    remove));
            }
        }
        if (rows.empty())
            m_list->addWidget(new EmptyState(QStringLiteral("icon-bolt-vertical"),
                                             QStringLiteral("Nothing learned yet"),
                                             QStringLiteral("When you correct a pasted word, Tolva learns how you "
                                                            "spell it."),
                                             360));
        else
            m_list->addWidget(WindowParts::group(rows));
    }
    // Takes up the spare height so that the rows or the placard sit at the top. It is a layout
    // item like the others, so the next rebuild removes it and adds a new one.
    m_list->addStretch();
}

} // namespace tolva
