#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <variant>
#include <vector>

class QMenu;
class QWidget;

namespace tolva {

/// The one pop-up menu of Tolva's windows: choices that drop from a button, with check marks, second lines,
/// coloured dots and plain lines of information. At most one is open; opening another closes it.
class PaletteMenu : public QObject {
    Q_OBJECT
public:
    struct Lane {
        enum class Kind { none, empty, dot } kind = Kind::none;
        QColor color;
    };
    struct Row {
        QString title;
        bool checked = false;
        std::function<void()> action;
    };
    struct DetailRow {
        QString title;
        QString subtitle;
        bool checked = false;
        std::function<void()> action;
    };
    struct LaneRow {
        QString title;
        Lane lane;
        std::function<void()> action;
    };
    struct Fact {
        QString text;
    };
    struct Separator {};
    using Item = std::variant<Row, DetailRow, LaneRow, Fact, Separator>;

    /// Builds the menu and opens it under `anchor` on the next turn of the event loop. `onClose` runs once,
    /// after it closed or when it never opened.
    static void show(std::vector<Item> items, QWidget* anchor, std::function<void()> onClose = {});
    static void closeCurrent();
    /// Gives a menu Tolva's dark look and font; the status menu uses it too.
    static void style(QMenu& menu);
    /// The menu that is open or about to open; for tests.
    [[nodiscard]] static QMenu* current();
    /// The actions of the choosable rows in order (a row's tag is its place here).
    [[nodiscard]] static int choosableCount(const std::vector<Item>& items);

    ~PaletteMenu() override;

private:
    PaletteMenu();
    std::unique_ptr<QMenu> m_menu;
    bool m_cancelled = false;
};

} // namespace tolva
