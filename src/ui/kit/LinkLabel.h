#pragma once

#include <QLabel>

#include <functional>

namespace tolva {

/// A short text that acts as a link: it runs an action when clicked, pressed from the keyboard (Tab reaches it) or
/// pressed by an assistive technology.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    LinkLabel(const QString& text, std::function<void()> onPress, QWidget* parent = nullptr);

    void press();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void style();

    std::function<void()> m_onPress;
};

/// A wrapping paragraph whose leading words are a link: they run an action when clicked or pressed from the
/// keyboard; the rest of the paragraph is plain text that flows on after them on the same line.
class LinkedWords : public QLabel {
    Q_OBJECT
public:
    LinkedWords(const QString& link, const QString& rest, std::function<void()> onPress, QWidget* parent = nullptr);

    void press();

private:
    std::function<void()> m_onPress;
};

} // namespace tolva
