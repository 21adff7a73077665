#include "ui/kit/PaletteMenu.h"

#include "settings/Theme.h"
#include "ui/kit/AppFont.h"
#include "ui/kit/Colors.h"

#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace tolva {
namespace {

QPointer<PaletteMenu>& currentMenu()
{
    static QPointer<PaletteMenu> menu;
    return menu;
}

QIcon laneIcon(const PaletteMenu::Lane& lane)
{
    if (lane.kind == PaletteMenu::Lane::Kind::none)
        return {};
    QIcon icon;
    for (const double scale : {1.0, 2.0}) {
        QPixmap pixmap(static_cast<int>(14 * scale), static_cast<int>(14 * scale));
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
    menu.setStyleSheet(sheet.arg(qColor(Theme::menu).name(), qColor(Theme::hairline).name(QColor::HexArgb),
                                 qColor(Theme::blue).name(), qColor(Theme::dimmed).name(QColor::HexArgb)));
}

PaletteMenu::~PaletteMenu() = default;

int PaletteMenu::choosableCount(const std::vector<Item>& items)
{
    int count = 0;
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
            // The second line goes under the title, as the platform's menus show a subtitle.
            choice(detail->title + QLatin1Char('\n') + detail->subtitle, true, detail->checked,
                   std::move(detail->action));
        } else if (auto* lane = std::get_if<LaneRow>(&item)) {
            choice(lane->title, false, false, std::move(lane->action))->setIcon(laneIcon(lane->lane));
        } else if (auto* fact = std::get_if<Fact>(&item)) {
            menu->addAction(fact->text)->setEnabled(false);
        } else {
            menu->addSeparator();
        }
    }
    currentMenu() = palette;
    QPointer<QWidget> anchorView(anchor);
    QTimer::singleShot(0, palette, [palette, anchorView, onClose = std::move(onClose)] {
        if (!palette->m_cancelled && anchorView && anchorView->window() && anchorView->isVisible())
            palette->m_menu->exec(anchorView->mapToGlobal(QPoint(0, anchorView->height() + 6)));
        if (currentMenu() == palette)
            currentMenu() = nullptr;
        if (onClose)
            onClose();
        palette->deleteLater();
    });
}

} // namespace tolva
