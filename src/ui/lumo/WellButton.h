#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>
#include <optional>

namespace tolva {

/// A round button of the chooser row: an icon or a short title in a 28-point well that lights under the pointer.
/// It acts on the first click and never takes the keyboard focus.
class WellButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit WellButton(QWidget* parent = nullptr);

    QString hoverKey;
    std::function<void(std::optional<QString>)> onHover;
    std::function<void()> represented;

    void setIcon(const QString& name, const QColor& tint);
    void setTitle(const QString& title, const QColor& color);
    void setHoverWell(std::optional<QColor> well);
    [[nodiscard]] const QString& iconName() const { return m_icon; }
    [[nodiscard]] bool hovered() const { return m_hovered; }
    /// Drops the action and the hover callback, so a click during the row's fade-out does nothing.
    void disarm();

    [[nodiscard]] QSize sizeHint() const override;

    /// How long ago, in milliseconds, the input that is clicking the button now was made: 0 when the click comes
    /// from no input event (the accessibility press, or code).
    [[nodiscard]] double clickAge() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_icon;
    QColor m_tint;
    std::optional<QColor> m_well;
    bool m_hovered = false;
    /// The display server's time of the release being handled, while it is handled.
    std::optional<quint64> m_releaseTime;
};

} // namespace tolva
