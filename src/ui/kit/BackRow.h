#pragma once

#include "ui/kit/ButtonView.h"

namespace tolva {

/// A chevron with a title that leads back: the settings sidebar's heading and the capture pane's back row.
class BackRow : public ButtonView {
    Q_OBJECT
public:
    enum class Place { heading, pane };

    BackRow(const QString& title, Place place, std::function<void()> action, QWidget* parent = nullptr);

    /// The margin between the chevron's tile and its glyph, for hosts that align the glyph to a column.
    static constexpr int chevronInset = 3;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintRow(QPainter& painter) override;

private:
    QString m_title;
    Place m_place;
};

} // namespace tolva
