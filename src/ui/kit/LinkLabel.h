#pragma once

#include <QLabel>
#include <QUrl>

#include <functional>

namespace tolva {

/// A short text that acts as a link: it opens a web or mail address, or runs an action, when clicked, pressed from
/// the keyboard (Tab reaches it) or pressed by an assistive technology, which sees it as a link.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    /// A link that runs an action, in medium type and the link colour.
    LinkLabel(const QString& text, std::function<void()> onPress, QWidget* parent = nullptr);
    /// A link to an address, opened in the person's browser or mail program; quieter, in dimmed regular type.
    LinkLabel(const QString& text, const QUrl& url, QWidget* parent = nullptr);

    /// Runs the action, or opens the address when it is a valid one.
    void open();
    [[nodiscard]] QUrl url() const { return m_url; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void common();

    std::function<void()> m_onPress;
    QUrl m_url;
    bool m_pressed = false;
};

/// A wrapping paragraph whose leading words are a link: they run an action when clicked or pressed from the
/// keyboard; the rest of the paragraph is plain, dimmed text that flows on after them on the same line.
class LinkedWords : public QLabel {
    Q_OBJECT
public:
    LinkedWords(const QString& link, const QString& rest, std::function<void()> onPress, QWidget* parent = nullptr);

    void press();
    [[nodiscard]] QString linkWords() const { return m_link; }
    [[nodiscard]] QString rest() const { return m_rest; }
    void setLinkWords(const QString& link);
    void setRest(const QString& rest);
    /// Where the link words lie: the start of the first line, as wide as they are.
    [[nodiscard]] QRect linkRect() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    /// How far the focus ring reaches beyond the link words on each side.
    static constexpr int ringRoom = 3;
    void restyle();

    QString m_link;
    QString m_rest;
    std::function<void()> m_onPress;
};

} // namespace tolva
