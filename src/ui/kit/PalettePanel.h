#pragma once

#include <QRegion>
#include <QWidget>

namespace tolva {

class InputShape;

/// What the display offers the floating panels, found once at start-up: whether a compositing manager runs, and
/// where translucent panels set their input region, so that their soft edges take no clicks (without one they
/// are cut to their shape like the others).
struct PanelSurface {
    bool compositing = false;
    InputShape* inputShape = nullptr;
};

/// A floating window that never takes the keyboard focus, so that clicking it leaves the program the person
/// types in active. It shows on every workspace and above ordinary windows, and takes clicks only where it is
/// drawn: with a compositing manager it is translucent; without one (where a translucent window shows black)
/// it is cut to the shape its owner gives.
class PalettePanel : public QWidget {
    Q_OBJECT
public:
    enum class Pointer { takesClicks, passesClicks };
    explicit PalettePanel(PanelSurface surface, Pointer pointer = Pointer::takesClicks);

    /// The drawn area, in the panel's coordinates. Outside it clicks reach the windows below.
    void setShape(const QRegion& shape);
    [[nodiscard]] const QRegion& shape() const { return m_shape; }
    /// Whether the panel is drawn over a compositing manager (translucent) or cut to its shape.
    [[nodiscard]] bool translucent() const { return m_translucent; }
    /// Raises the panel above every other floating window, such as the ink overlay.
    void keepAbove();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyShape();

    QRegion m_shape;
    bool m_translucent;
    InputShape* m_inputShape;
    Pointer m_pointer;
};

} // namespace tolva
