#pragma once

#include <QAbstractButton>

namespace tolva {

/// The on/off switch: a rounded track and a round knob, toggled by the first click, by Return, Space or keypad
/// Enter under keyboard navigation, and by an assistive technology's press. Setting the state from code never
/// sends the action.
class FirstMouseSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit FirstMouseSwitch(QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override { return {34, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
};

} // namespace tolva
