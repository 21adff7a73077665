#pragma once

#include "ui/kit/ButtonView.h"

#include <QColor>

namespace tolva {

/// One entry of the main window's sidebar: an icon and a title, with a selected and a hovered look.
class SidebarRow : public ButtonView {
    Q_OBJECT
    Q_PROPERTY(bool selected READ isSelected WRITE setSelected)
    Q_PROPERTY(bool selectable READ selectable CONSTANT)
public:
    SidebarRow(const QString& title, const QString& icon, std::function<void()> action,
               std::optional<QColor> selectedFill = std::nullopt, QWidget* parent = nullptr);

    [[nodiscard]] bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    [[nodiscard]] bool selectable() const { return true; }
    [[nodiscard]] QSize sizeHint() const override { return {160, 30}; }

protected:
    void paintRow(QPainter& painter) override;

private:
    QString m_title;
    QString m_icon;
    QColor m_selectedFill;
    bool m_selected = false;
};

} // namespace tolva
