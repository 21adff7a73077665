#pragma once

#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolva {

class SphereLayerView;

/// The lumo's round body. It turns the pointer and accessibility presses into a few callbacks (press, click,
/// drag, hover, secondary click) and decides nothing about captures. The particles are drawn inside it.
class SphereShell : public QWidget {
    Q_OBJECT
public:
    explicit SphereShell(QWidget* parent);

    std::function<void()> onDown;
    std::function<void()> onUp;
    std::function<void()> onDragBegan;
    std::function<void(QPointF)> onDrag; // the pointer in global coordinates
    std::function<void()> onDragEnded;
    std::function<void()> onHover;
    std::function<void()> onSecondary;

    bool acceptsSpeakClicks = true;
    bool allowsMove = true;
    [[nodiscard]] bool hovered() const { return m_hovered; }
    [[nodiscard]] bool pressing() const { return m_downAt.has_value(); }

    [[nodiscard]] SphereLayerView* light() const { return m_light; }

    /// The press of an assistive technology: a click when clicks count and no real press is under way.
    bool accessibilityPress();

    /// The gesture logic, apart from Qt's events; the events call them with the pointer's global position.
    void beginPress(QPointF at);
    void considerDrag(QPointF at);
    void finishUp();

    static constexpr double dragSlop = 4;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setHovered(bool on);

    SphereLayerView* m_light;
    std::optional<QPointF> m_downAt;
    bool m_dragging = false;
    bool m_moveArmed = false;
    bool m_moved = false;
    bool m_pressCounts = false;
    bool m_secondaryPress = false;
    bool m_hovered = false;
};

} // namespace tolva
