#pragma once

#include <QWidget>

#include <functional>

class QKeyEvent;

namespace tolva {

class PaletteButton;

/// The app's modal confirmation inside a window: it dims the window's content and shows a card with a message,
/// Cancel and a confirm button coloured by the kind of action. Return and keypad Enter confirm, Escape cancels;
/// nothing beneath it takes a click, a scroll or a key while it stands.
class ConfirmOverlay : public QWidget {
    Q_OBJECT
public:
    enum class Style { destructive, primary };

    /// Shows an overlay over `window`'s content, replacing one that stands there.
    static ConfirmOverlay* show(const QString& message, const QString& confirm, Style style, QWidget* window,
                                std::function<void()> onConfirm);
    /// The overlay standing over `window`, if any.
    [[nodiscard]] static ConfirmOverlay* showing(QWidget* window);

    std::function<void()> onDismiss;

    void dismiss();
    void confirm();
    /// A key for the overlay; false only for keys with Ctrl held, which go on to the window's shortcuts.
    bool take(const QKeyEvent& event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ConfirmOverlay(const QString& message, const QString& confirm, Style style, QWidget* window,
                   std::function<void()> onConfirm);
    void close(bool confirmed);

    std::function<void()> m_onConfirm;
    PaletteButton* m_cancel;
    PaletteButton* m_confirm;
    bool m_closed = false;
};

} // namespace tolva
