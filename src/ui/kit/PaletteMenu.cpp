/*
 * Turns a list of items into a styled QMenu and opens it below a widget, with at most one menu
 * current at a time. Opening is put off to the event loop, and the same deferred step waits for
 * the menu to close, runs the close callback and frees the object. A shared guarded pointer names
 * the current menu, and a cancel flag stops one that was replaced before it opened. Rows with a
 * subtitle are drawn by a widget of their own, which must do the highlighting and triggering that
 * the menu does for plain items.
 */
#include "ui/kit/PaletteMenu.h"

#include "settings/Theme.h"
#include "ui/kit/AppFont.h"
#include "ui/kit/Colors.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <QWidgetAction>

namespace tolva {
namespace {

// The pointer turns null by itself if the menu object is deleted, so callers test it before use.
QPointer<PaletteMenu>& currentMenu()
{
    static QPointer<PaletteMenu> menu;
    return menu;
}

QIcon laneIcon(const PaletteMenu::Lane& lane)
{
    // No lane gives a null icon, while an empty lane goes on to get a fully transparent picture of
    // the same size as a dot.
    if (lane.kind == PaletteMenu::Lane::Kind::none)
        return {};
    QIcon icon;
    for (const double scale : {1.0, 2.0}) {
        QPixmap pixmap(static_cast<int>(14 * scale), static_cast<int>(14 * scale));
        // Set before painting, so both pictures are drawn in the same 14 by 14 coordinates: the
        // larger has 28 pixels a side, and the dot's 3.5 margin centres its width of 7 in either.
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        if (lane.kind == PaletteMenu::Lane::Kind::dot) {
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(lane.color);
            painter.drawEllipse(QRectF(3.5, 3.5, 7, 7));
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

/// A choice of two lines: the title, and under it the subtitle in smaller dimmed type, with the check mark in
/// front. The menu's own items are single lines, so this row draws itself and acts on a click or Return.
class DetailRowView : public QWidget {
public:
    // Keeps references to the menu and the action, so both must outlive the row; show() makes the
    // action a child of the menu and hands the row to the action.
    DetailRowView(QMenu& menu, QAction& action, QString title, QString subtitle)
        : m_menu(menu), m_action(action), m_title(std::move(title)), m_subtitle(std::move(subtitle))
    {
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
        setAccessibleName(m_title);
        setAccessibleDescription(m_subtitle);
        // The highlight depends on the menu's active action, which the arrow keys can change
        // without any mouse event here, so each change repaints the row.
        QObject::connect(&menu, &QMenu::hovered, this, [this](QAction*) { update(); });
    }

    [[nodiscard]] QSize sizeHint() const override
    {
        const int words = std::max(QFontMetrics(titleFont()).horizontalAdvance(m_title),
                                   QFontMetrics(subtitleFont()).horizontalAdvance(m_subtitle));
        // Words 100 wide ask for 154; the text rectangle in paintEvent is 32 narrower, 122, so
        // they fit. The height of 38 holds a title from 3 to 21 and a subtitle from 21 to 35.
        return {words + 2 * inset + 10, m_subtitle.isEmpty() ? 26 : 38};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool active = m_menu.activeAction() == &m_action || underMouse();
        const QRectF box = QRectF(rect()).adjusted(5, 0, -5, 0);
        if (active && m_action.isEnabled()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(qColor(Theme::blue));
            painter.drawRoundedRect(box, 5, 5);
        }
        if (m_action.isChecked()) {
            painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // With a subtitle the mark lines up with the title, not with the middle of the row.
            const double y = m_subtitle.isEmpty() ? height() / 2.0 : 13;
            painter.drawPolyline(QPolygonF{{12, y}, {15, y + 3}, {20, y - 3.5}});
        }
        painter.setPen(Qt::white);
        painter.setFont(titleFont());
        const int top = m_subtitle.isEmpty() ? (height() - 18) / 2 : 3;
        painter.drawText(QRect(inset + 5, top, width() - inset - 10, 18), Qt::AlignVCenter | Qt::TextSingleLine,
                         m_title);
        if (m_subtitle.isEmpty())
            return;
        painter.setPen(active ? QColor(255, 255, 255, 200) : qColor(Theme::dimmed));
        painter.setFont(subtitleFont());
        painter.drawText(QRect(inset + 5, 21, width() - inset - 10, 14), Qt::AlignVCenter | Qt::TextSingleLine,
                         m_subtitle);
    }
    void mouseMoveEvent(QMouseEvent*) override
    {
        // Tells the menu which row is active, so that mouse and keyboard share one highlight.
        if (m_menu.activeAction() != &m_action)
            m_menu.setActiveAction(&m_action);
        update();
    }
    void leaveEvent(QEvent*) override { update(); }
    // An event left unaccepted would pass on to the menu, the parent widget; the row acts on the
    // release instead.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        // Letting go outside the row, or with another button, chooses nothing and leaves the menu
        // open.
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
            return;
        if (!m_action.isEnabled())
            return;
        // Closing first takes the menu off the screen before the action runs. The call to exec()
        // returns only after this handler has finished, so the action still comes before the close
        // callback.
        m_menu.close();
        m_action.trigger();
    }

private:
    static constexpr int inset = 22;
    static QFont titleFont() { return AppFont::font(13); }
    static QFont subtitleFont() { return AppFont::font(11); }

    QMenu& m_menu;
    QAction& m_action;
    QString m_title;
    QString m_subtitle;
};

} // namespace

PaletteMenu::PaletteMenu() : m_menu(std::make_unique<QMenu>()) { style(*m_menu); }

void PaletteMenu::style(QMenu& menu)
{
    menu.setFont(AppFont::font(13));
    const QString sheet =
        QStringLiteral("QMenu { background: %1; color: white; border: 1px solid %2; border-radius: 8px; padding: 5px; }"
                       "QMenu::item { padding: 4px 22px 4px 22px; border-radius: 5px; }"
                       "QMenu::item:selected { background: %3; }"
                       "QMenu::item:disabled { color: %4; }"
                       "QMenu::separator { height: 1px; background: %2; margin: 5px 8px; }"
                       "QMenu::indicator { width: 12px; height: 12px; left: 6px; }");
    // The hairline and dimmed colours are written with their alpha; the plain form of name() would
    // drop it.
    menu.setStyleSheet(sheet.arg(qColor(Theme::menu).name(), qColor(Theme::hairline).name(QColor::HexArgb),
                                 qColor(Theme::blue).name(), qColor(Theme::dimmed).name(QColor::HexArgb)));
}

PaletteMenu::~PaletteMenu() = default;

int PaletteMenu::choosableCount(const std::vector<Item>& items)
{
    int count = 0;
    // Facts and separators do not count: two rows, a fact and a separator give 2.
    for (const Item& item : items)
        if (std::holds_alternative<Row>(item) || std::holds_alternative<DetailRow>(item) ||
            std::holds_alternative<LaneRow>(item))
            ++count;
    return count;
}

QMenu* PaletteMenu::current() { return currentMenu() ? currentMenu()->m_menu.get() : nullptr; }

void PaletteMenu::closeCurrent()
{
    if (PaletteMenu* menu = currentMenu()) {
        // Cleared before closing, so the old menu no longer counts as current while it shuts. It
        // is not deleted here; its own deferred step in show() does that, even when the flag kept
        // it from opening.
        currentMenu() = nullptr;
        menu->m_cancelled = true;
        menu->m_menu->close();
    }
}

void PaletteMenu::show(std::vector<Item> items, QWidget* anchor, std::function<void()> onClose)
{
    closeCurrent();
    auto* palette = new PaletteMenu;
    QMenu* menu = palette->m_menu.get();
    const auto choice = [menu](const QString& title, bool checkable, bool checked, std::function<void()> action) {
        QAction* item = menu->addAction(title);
        item->setCheckable(checkable);
        item->setChecked(checked);
        // With the menu as context, the connection and the stored action go away together with the
        // menu.
        QObject::connect(item, &QAction::triggered, menu, [action = std::move(action)] {
            if (action)
                action();
        });
        return item;
    };
    for (Item& item : items) {
        if (auto* row = std::get_if<Row>(&item)) {
            choice(row->title, true, row->checked, std::move(row->action));
        } else if (auto* detail = std::get_if<DetailRow>(&item)) {
            // An action made by hand needs the menu as parent to be freed with it; addAction() for
            // an existing action does not take ownership.
            auto* row = new QWidgetAction(menu);
            row->setText(detail->title);
            row->setCheckable(true);
            row->setChecked(detail->checked);
            row->setDefaultWidget(new DetailRowView(*menu, *row, detail->title, detail->subtitle));
            QObject::connect(row, &QAction::triggered, menu, [action = std::move(detail->action)] {
                if (action)
                    action();
            });
            menu->addAction(row);
        } else if (auto* lane = std::get_if<LaneRow>(&item)) {
            choice(lane->title, false, false, std::move(lane->action))->setIcon(laneIcon(lane->lane));
        } else if (auto* fact = std::get_if<Fact>(&item)) {
            menu->addAction(fact->text)->setEnabled(false);
        } else {
            menu->addSeparator();
        }
    }
    currentMenu() = palette;
    // The widget may be destroyed before the event loop gets here, so a guarded pointer is checked
    // instead of a plain one.
    QPointer<QWidget> anchorView(anchor);
    QTimer::singleShot(0, palette, [palette, anchorView, onClose = std::move(onClose)] {
        // Blocks in an event loop of its own until the menu closes. A cancelled menu, or one whose
        // anchor is gone or hidden, skips this but still goes through the steps below.
        if (!palette->m_cancelled && anchorView && anchorView->window() && anchorView->isVisible())
            palette->m_menu->exec(anchorView->mapToGlobal(QPoint(0, anchorView->height() + 6)));
        // A row's action may already have opened another menu, which must stay current.
        if (currentMenu() == palette)
            currentMenu() = nullptr;
        if (onClose)
            onClose();
        // The object has no parent, so this is what frees it, along with the menu it owns.
        palette->deleteLater();
    });
}

} // namespace tolva
