#pragma once

#include <QWidget>

class QLabel;

namespace tolva {

/// The placard a list page shows when it has nothing to list: an icon tile, a title and a few centred lines.
/// It never takes a click.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(const QString& icon, const QString& title, const QString& text, int width, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const;
    void setText(const QString& text);
    [[nodiscard]] int bodyWidth() const;
    /// The narrowest width, up to `widest`, at which `text` wraps into as few lines as at `widest`.
    [[nodiscard]] static int balancedWidth(const QString& text, const QFont& font, int widest);

private:
    QLabel* m_body;
    QString m_text;
    int m_widest;
};

} // namespace tolva
