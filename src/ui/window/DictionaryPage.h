#pragma once

#include <QWidget>

class QLineEdit;
class QStackedLayout;
class QVBoxLayout;

namespace tolva {

class FirstMouseSwitch;
class PaletteButton;

/// The dictionary: the person's words (add, edit, remove) and the pairs learned from corrections (remove), with
/// the switch that lets Tolva learn from corrections.
class DictionaryPage : public QWidget {
    Q_OBJECT
public:
    enum class Tab { words, learned };

    explicit DictionaryPage(QWidget* parent = nullptr);

    void showTab(Tab tab);
    void rebuild();
    /// Adds the word in the field; keeps the field's text when the word was refused.
    void addTyped();

    /// The paste watch's setting, read and written here directly.
    [[nodiscard]] static bool learning();
    static void setLearning(bool on);

private:
    void editWord(const QString& id, const QString& current);

    Tab m_tab = Tab::words;
    PaletteButton* m_wordsTab;
    PaletteButton* m_learnedTab;
    QLineEdit* m_add;
    FirstMouseSwitch* m_learning;
    QVBoxLayout* m_list;
};

} // namespace tolva
