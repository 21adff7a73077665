#pragma once

#include <QWidget>

namespace tolva {

class PaletteButton;

/// Shaping: which engine reshapes the words (none, the cloud or the model on this computer) and what it may
/// do to them.
class ShapePage : public QWidget {
    Q_OBJECT
public:
    explicit ShapePage(QWidget* parent = nullptr);

    /// Shows the stored choices again.
    void reload();

private:
    void chooseEngine();

    PaletteButton* m_engine;
    std::vector<std::pair<QWidget*, bool (*)()>> m_switches;
};

} // namespace tolva
