#pragma once

#include <QWidget>

#include <functional>
#include <optional>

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

    /// Fetches the model's manifest and asks whether to download a model of its size.
    void askToDownload();

private:
    void chooseEngine();
    void showModelState();
    /// Fetches the manifest quietly, once, to show the model's size before it is downloaded.
    void learnSize();

    LocalModel* m_model;
    std::function<void()> m_engineChanged;
    PaletteButton* m_engine;
    QWidget* m_localTitle = nullptr;
    QWidget* m_localGroup = nullptr;
    QWidget* m_conciseRow = nullptr;
    QWidget* m_whileDownloadingRow = nullptr;
    std::optional<qint64> m_size;
    bool m_askedSize = false;
    QLineEdit* m_key;
    QLabel* m_keyState;
    QLabel* m_modelState;
    QProgressBar* m_progress;
    PaletteButton* m_download;
    QLabel* m_engineNote;
    std::vector<std::pair<QWidget*, bool (*)()>> m_switches;
};

} // namespace tolva
