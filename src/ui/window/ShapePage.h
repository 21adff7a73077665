#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;

namespace tolva {

class LocalModel;
class PaletteButton;

/// Shaping: which engine reshapes the words (none, the cloud or the model on this computer) and what it may
/// do to them.
class ShapePage : public QWidget {
    Q_OBJECT
public:
    /// `model` is the store of the model on this computer; `engineChanged` runs after the engine choice changed.
    ShapePage(LocalModel* model, std::function<void()> engineChanged, QWidget* parent = nullptr);

    /// Shows the stored choices again.
    void reload();
    /// Saves the typed access key, off the main thread.
    void saveKey();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void chooseEngine();
    void showModelState();

    LocalModel* m_model;
    std::function<void()> m_engineChanged;
    PaletteButton* m_engine;
    QLineEdit* m_key;
    QLabel* m_keyState;
    QLabel* m_modelState;
    QProgressBar* m_progress;
    PaletteButton* m_download;
    std::vector<std::pair<QWidget*, bool (*)()>> m_switches;
};

} // namespace tolva
