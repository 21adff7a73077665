#pragma once

#include "settings/KeyCombo.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>
#include <variant>
#include <vector>

class QPainter;
class QVariantAnimation;

namespace tolva {

class MotionPreference;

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
        static Key space() { return {QStringLiteral("space"), false}; }
        static Key esc() { return {QStringLiteral("esc"), false}; }
        static Key letter(const QString& text) { return {text.toUpper(), false}; }
        /// The faces of a combination: its modifiers in the order Ctrl, Alt, Shift, Super, then its key. Return,
        /// Tab, Space, Backspace and Escape are words on a cap, where menus and the log write glyphs.
        static std::vector<Key> keys(const KeyCombo& combo);
        /// The face of the key with `code` and no modifiers.
        static Key key(uint32_t code);
    };

    enum class Size { large, row, small, title };
    /// Whether the cap stands by itself or inside a combination: a lone Space cap is the long one.
    enum class Place { inCombination, alone };

    KeyCap(Key key, Size size, Place place = Place::alone, QWidget* parent = nullptr);

    [[nodiscard]] const Key& key() const { return m_key; }
    [[nodiscard]] bool lit() const { return m_lit; }
    void setLit(bool lit);
    /// The face's size; the widget is one point taller, for the shadow edge under the face.
    [[nodiscard]] QSize sizeHint() const override;
    /// The cap's width for a face, fixed when it is made.
    [[nodiscard]] static int widthFor(const Key& key, Size size, Place place);

    /// Caps side by side; a single face is its own cap, standing alone.
    [[nodiscard]] static QWidget* row(const std::vector<Key>& keys, Size size = Size::small);

    /// How the words of a sentence are set.
    struct Line {
        QFont font;
        QColor color = Qt::white;
        double lineHeight;
        int spacing = 6;
        Size keys = Size::small;
    };
    [[nodiscard]] static Line bodyLine();
    /// One line mixing words and caps ("Hold", a cap, "and drag to draw"); an empty list of faces adds nothing.
    using Part = std::variant<QString, std::vector<Key>>;
    [[nodiscard]] static QWidget* sentence(const std::vector<Part>& parts, const Line& line = bodyLine());

    /// The typographic width of `text` set in `font` as one line.
    [[nodiscard]] static double width(const QString& text, const QFont& font);
    using QWidget::width;
    /// Draws one line of text with its glyphs centred in the line box from `top` to `top + lineHeight`.
    static void drawLine(QPainter& painter, const QString& text, const QFont& font, const QColor& color, double x,
                         double top, double lineHeight);

    static const QColor fill;
    static const QColor litFill;
    static const QColor under;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Key m_key;
    Size m_size;
    int m_width;
    bool m_lit = false;
};

/// The cap a shortcut slot shows while it waits for a key: the prompt or a note about a refused key, with an edge
/// that pulses once every 1.2 s while the cap is in a window, unless the person asked for less motion. Without a
/// `motion` to ask, it pulses.
class ListeningCap : public QWidget {
    Q_OBJECT
public:
    enum class Kind { prompt, note };
    ListeningCap(const QString& text, Kind kind, const MotionPreference* motion, QWidget* parent = nullptr);
    ~ListeningCap() override;

    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] QSize sizeHint() const override;
    /// How strongly the pulsing edge shows now, 0 to 1.
    [[nodiscard]] double edge() const { return m_edge; }
    [[nodiscard]] bool pulsing() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void restartPulse();

    QString m_text;
    QColor m_color;
    int m_width;
    double m_edge = 0;
    QVariantAnimation* m_pulse;
    const MotionPreference* m_motion;
};

} // namespace tolva
