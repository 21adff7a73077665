#pragma once

#include <QWidget>

#include <functional>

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
    /// The narrowest width, up to `widest`, at which a text whose height at a width is `heightAt` wraps into as few
    /// lines as at `widest`.
    [[nodiscard]] static int balancedWidth(const std::function<int(int width)>& heightAt, int widest);

private:
    QLabel* m_body;
    QString m_text;
    int m_widest;
};

} // namespace tolva
