#pragma once

#include "base/Paths.h"
#include "base/Result.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace tolva {

class ConfirmOverlay;
class PaletteButton;
class Trash;

/// One capture: its date, its words row by row with their times, its marks with their crops, and copy, send and
/// delete.
class CapturePage : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> back;
        std::function<Result<void>(const Path& folder, const QString& agentID, const QString& shownWords)> send;
        /// Puts the words on the clipboard and, given a folder, adds the sheet of its marks to the same entry.
        std::function<void(const QString& words, const std::optional<Path>& sheet)> copy;
        /// The capture went to the Trash.
        std::function<void(const Path& folder)> deleted;
    };

    CapturePage(Trash& trash, Actions actions, QWidget* parent = nullptr);

    void show(const Path& folder);
    [[nodiscard]] const Path& folder() const { return m_folder; }
    /// The words as the copy puts them on the clipboard.
    [[nodiscard]] const QString& words() const { return m_words; }

    void copy();
    ConfirmOverlay* askToDelete();

private:
    void chooseAgent();

    Trash& m_trash;
    Actions m_actions;
    Path m_folder;
    QString m_words;
    bool m_hasMarks = false;
    bool m_ready = false;
    QLabel* m_date;
    QLabel* m_status;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentColumn;
    PaletteButton* m_send;
};

} // namespace tolva
