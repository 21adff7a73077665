#pragma once

#include "settings/KeyCombo.h"

#include <QString>
#include <QWidget>

#include <variant>
#include <vector>

class QHBoxLayout;

namespace tolva {

/// A key drawn as a small keyboard cap, wherever Tolva tells the person which key to press.
class KeyCap : public QWidget {
    Q_OBJECT
public:
    /// The face of one key: its word, which is also its accessible name.
    struct Key {
        QString name;
        bool modifier = false;
        friend bool operator==(const Key&, const Key&) = default;

        static Key rightCtrl() { return {QStringLiteral("Right Ctrl"), true}; }
        static Key ctrl() { return {QStringLiteral("Ctrl"), true}; }
        static Key alt() { return {QStringLiteral("Alt"), true}; }
        static Key shift() { return {QStringLiteral("Shift"), true}; }
        static Key super() { return {QStringLiteral("Super"), true}; }
        static Key space() { return {QStringLiteral("Space"), false}; }
        static Key esc() { return {QStringLiteral("Esc"), false}; }
        static Key letter(const QString& text) { return {text.toUpper(), false}; }
        /// The faces of a combination: its modifiers in the order Ctrl, Alt, Shift, Super, then its key.
        static std::vector<Key> keys(const KeyCombo& combo);
    };

    enum class Size { large, row, small, title };

    KeyCap(Key key, Size size, QWidget* parent = nullptr);

    [[nodiscard]] const Key& key() const { return m_key; }
    [[nodiscard]] bool lit() const { return m_lit; }
    void setLit(bool lit);
    [[nodiscard]] QSize sizeHint() const override;

    /// Caps side by side.
    [[nodiscard]] static QWidget* row(const std::vector<Key>& keys, Size size = Size::small);
    /// One line mixing words and caps ("Hold", a cap, "and drag to draw").
    using Part = std::variant<QString, std::vector<Key>>;
    [[nodiscard]] static QWidget* sentence(const std::vector<Part>& parts, Size size = Size::small);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Key m_key;
    Size m_size;
    bool m_lit = false;
};

} // namespace tolva
