#pragma once

#include <QAbstractButton>
#include <QColor>

#include <optional>

namespace tolva {

/// The button behind every pill and tab: acts on the first click, lightens or darkens its fill under the
/// pointer, and draws its focus ring in its own rounded shape. Tab reaches it; a click never leaves it focused.
class PaletteButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class ImageSide { before, after };

    explicit PaletteButton(QWidget* parent = nullptr);

    void setHoverWell(std::optional<QColor> well);
    /// The fill shown under the pointer: the well's hover colour for the standard well, else 8 % towards black
    /// for a light fill and 8 % towards white for a dark one.
    [[nodiscard]] static QColor hoverColor(const QColor& color);
    /// A fill of its own under the pointer in place of `hoverColor`.
    void setHoverFill(std::optional<QColor> fill);

    void setTextColor(const QColor& color);
    void setBorderWidth(double width);
    void setCornerRadius(double radius);
    void setImage(const QString& icon, ImageSide side, const QColor& tint);
    void clearImage();
    [[nodiscard]] bool hovered() const { return m_hovered; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    std::optional<QColor> m_well;
    std::optional<QColor> m_hoverFill;
    QColor m_text = Qt::white;
    double m_border = 1;
    double m_radius = 14;
    QString m_icon;
    ImageSide m_side = ImageSide::after;
    QColor m_tint;
    bool m_hovered = false;
};

} // namespace tolva
