#pragma once

#include <QScrollArea>
#include <QTimer>

class QScrollBar;

namespace tolva {

/// A vertical scroll view whose scroller floats: it takes no width from the content, sits in a gutter kept free
/// at the content's right, shows while the view scrolls or the pointer is over it, and hides again after a moment.
/// The content therefore keeps its width whether or not it is taller than the view.
class OverlayScrollView : public QScrollArea {
    Q_OBJECT
public:
    /// How long the scroller stays after the last scroll or after the pointer left it.
    static constexpr int hideDelayMs = 900;
    /// The scroller's width; it sits at the view's right edge, inside the gutter when the gutter is this wide.
    static constexpr int scrollerWidth = 10;

    explicit OverlayScrollView(int gutter, QWidget* parent = nullptr);

    [[nodiscard]] int gutter() const { return m_gutter; }
    /// The floating scroller the user sees; the area's own vertical bar stays hidden and holds the position.
    [[nodiscard]] QScrollBar* scroller() const { return m_scroller; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void reveal();
    void hideLater();
    [[nodiscard]] bool scrollable() const;

    int m_gutter;
    QScrollBar* m_scroller;
    QTimer m_hide;
};

} // namespace tolva
