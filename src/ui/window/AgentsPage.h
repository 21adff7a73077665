#pragma once

#include <QTimer>
#include <QWidget>

class QVBoxLayout;

namespace tolva {

/// The coding agents connected now, each with a disconnect button, and the line that connects another. While it
/// is shown it looks at the listener folder once a second.
class AgentsPage : public QWidget {
    Q_OBJECT
public:
    explicit AgentsPage(QWidget* parent = nullptr);

    /// Reads the listener folder again and rebuilds the rows when the agents changed.
    void refresh();
    /// Puts the connect line on the clipboard.
    void copyConnectLine();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer m_poll;
    QVBoxLayout* m_rows;
    QStringList m_shown;
    bool m_built = false;
};

} // namespace tolva
