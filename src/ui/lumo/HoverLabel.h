#pragma once

#include <QWidget>

namespace tolva {

/// The dark rounded bubble above the lumo that shows the hover hint or a notice.
class HoverLabel : public QWidget {
    Q_OBJECT
public:
    explicit HoverLabel(QWidget* parent);

    void setText(const QString& text);
    [[nodiscard]] const QString& text() const { return m_text; }
    /// The width the bubble needs for its text: the text plus 10 points on each side.
    [[nodiscard]] double fittingWidth() const;
    /// The same for any text, in the label's type.
    [[nodiscard]] static double chip(const QString& text);

    static constexpr int height = 22;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

} // namespace tolva
