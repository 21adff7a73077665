#pragma once

#include <QWidget>

class QVBoxLayout;

namespace tolva {

/// How Tolva is used, told with the keys set now: talk, start and stop, draw, undo and clear a mark, and the
/// line that connects an agent. Rebuilt each time it comes into view, since the keys may have changed.
class HowItWorksPage : public QWidget {
    Q_OBJECT
public:
    explicit HowItWorksPage(QWidget* parent = nullptr);
    void rebuild();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QVBoxLayout* m_rows;
};

} // namespace tolva
