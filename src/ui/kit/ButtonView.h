#pragma once

#include <QWidget>

#include <functional>

namespace tolva {

/// A plain view that behaves as a button: an accessible button, reached by Tab (never focused by a click),
/// pressed by Return, Space or keypad Enter, and clicked when a press is released inside it. The sidebar and
/// back rows build on it and draw themselves.
class ButtonView : public QWidget {
    Q_OBJECT
public:
    ButtonView(const QString& label, std::function<void()> action, QWidget* parent = nullptr);

    /// Runs the action; keyboard and accessibility presses come here.
    void press();
    [[nodiscard]] bool hovered() const { return m_hovered; }
    void setFocusRadius(double radius) { m_focusRadius = radius; }

protected:
    /// The rows' own look, drawn under the focus ring.
    virtual void paintRow(QPainter& painter) = 0;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::function<void()> m_action;
    double m_focusRadius = 8;
    bool m_hovered = false;
};

} // namespace tolva
