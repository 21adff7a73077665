#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QScrollBar>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>

namespace tolva::test {

namespace layout {

inline QString name(const QWidget* widget)
{
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        text = label->accessibleName().isEmpty() ? label->text() : label->accessibleName();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text().isEmpty() ? button->accessibleName() : button->text();
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()), text.left(60));
}

/// The width a one-line label's words take, with its margins.
inline int wordsWidth(const QLabel& label)
{
    const QMargins margins = label.contentsMargins();
    if (label.textFormat() == Qt::RichText || Qt::mightBeRichText(label.text())) {
        QTextDocument document;
        document.setDefaultFont(label.font());
        document.setDocumentMargin(0);
        document.setHtml(label.text());
        return int(std::ceil(document.idealWidth())) + margins.left() + margins.right() + 2 * label.margin();
    }
    return label.fontMetrics().horizontalAdvance(label.text()) + margins.left() + margins.right() + 2 * label.margin() +
           (label.indent() > 0 ? label.indent() : 0);
}

/// The widest line of a wrapping label laid out at its own width.
inline int widestLine(const QLabel& label)
{
    QTextDocument document;
    document.setDefaultFont(label.font());
    document.setDocumentMargin(0);
    // A label breaks lines between words only, as its own layout does.
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WordWrap);
    document.setDefaultTextOption(option);
    if (label.textFormat() == Qt::RichText || Qt::mightBeRichText(label.text()))
        document.setHtml(label.text());
    else
        document.setPlainText(label.text());
    document.setTextWidth(label.contentsRect().width());
    // The laid-out width grows past the text width when a word does not fit on a line.
    return int(std::ceil(document.documentLayout()->documentSize().width()));
}

/// Whether a one-line label draws an ellipsis in place of what does not fit (the page builders' labels do).
inline bool elides(const QLabel& label) { return label.minimumSizeHint().width() < wordsWidth(label); }

} // namespace layout

/// Whether every widget of `root` is placed: none added to a shown window is still waiting for the turn of the
/// event loop that shows it.
inline bool settled(QWidget* root)
{
    const auto children = root->findChildren<QWidget*>();
    return std::none_of(children.begin(), children.end(), [](QWidget* child) {
        return child->isHidden() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide) && !child->isWindow();
    });
}

/// What is wrong with how the visible widgets of `root` are laid out, one line each: a widget outside the box of
/// the widget that holds it (and so cut off), a wrapping text shown in fewer lines than it needs, a one-line text
/// or a button's title cut off without an ellipsis, two widgets side by side that overlap. Texts that end in an
/// ellipsis because the room is short go to `elided`, for a person to judge.
inline QStringList layoutFaults(QWidget* root, QStringList* elided = nullptr)
{
    QStringList faults;
    const std::function<void(QWidget*)> walk = [&](QWidget* parent) {
        const bool scrolled = parent->parentWidget() && qobject_cast<QAbstractScrollArea*>(parent->parentWidget()) &&
                              static_cast<QAbstractScrollArea*>(parent->parentWidget())->viewport() == parent;
        QList<QWidget*> shown;
        for (QObject* object : parent->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (!child || child->isWindow() || !child->isVisibleTo(root))
                continue;
            shown << child;
            const QRect box = child->geometry();
            // A scroll view's content may be taller than its view; never wider.
            const bool inside = scrolled ? box.left() >= 0 && box.right() <= parent->width() - 1
                                         : parent->rect().adjusted(-1, -1, 1, 1).contains(box);
            if (!inside && box.width() > 0 && box.height() > 0)
                faults << QStringLiteral("%1 at (%2, %3) %4×%5 lies outside %6 %7×%8")
                              .arg(layout::name(child))
                              .arg(box.x())
                              .arg(box.y())
                              .arg(box.width())
                              .arg(box.height())
                              .arg(layout::name(parent))
                              .arg(parent->width())
                              .arg(parent->height());
            if (auto* label = qobject_cast<QLabel*>(child); label && !label->text().isEmpty()) {
                if (label->wordWrap()) {
                    const int needed = label->heightForWidth(label->width());
                    if (needed > label->height() + 1)
                        faults << QStringLiteral("%1 needs %2 points of lines and is shown in %3")
                                      .arg(layout::name(label))
                                      .arg(needed)
                                      .arg(label->height());
                    // A word longer than the line runs out of the label's side.
                    if (const int widest = layout::widestLine(*label); widest > label->contentsRect().width() + 1)
                        faults << QStringLiteral("%1 has a line %2 points wide in %3")
                                      .arg(layout::name(label))
                                      .arg(widest)
                                      .arg(label->contentsRect().width());
                } else if (label->pixmap().isNull() && layout::wordsWidth(*label) > label->width() + 1) {
                    if (!layout::elides(*label))
                        faults << QStringLiteral("%1 needs %2 points and is cut at %3")
                                      .arg(layout::name(label))
                                      .arg(layout::wordsWidth(*label))
                                      .arg(label->width());
                    else if (elided)
                        *elided << layout::name(label);
                }
            }
            if (auto* button = qobject_cast<QAbstractButton*>(child); button && !button->text().isEmpty()) {
                const int title = button->fontMetrics().horizontalAdvance(button->text());
                if (title + 8 > button->width())
                    faults << QStringLiteral("%1 needs %2 points and is %3 wide")
                                  .arg(layout::name(button))
                                  .arg(title + 8)
                                  .arg(button->width());
            }
            walk(child);
        }
        // Floating scrollers lie over what they scroll, and a confirmation over the whole window, by design.
        const auto floats = [](const QWidget* widget) {
            return qobject_cast<const QScrollBar*>(widget) || widget->inherits("tolva::ConfirmOverlay");
        };
        for (int i = 0; i < shown.size(); ++i)
            for (int j = i + 1; j < shown.size(); ++j) {
                if (floats(shown[i]) || floats(shown[j]))
                    continue;
                const QRect overlap = shown[i]->geometry().intersected(shown[j]->geometry());
                if (overlap.width() > 1 && overlap.height() > 1)
                    faults << QStringLiteral("%1 and %2 overlap").arg(layout::name(shown[i]), layout::name(shown[j]));
            }
    };
    walk(root);
    return faults;
}

} // namespace tolva::test
