#include "insertion/PasteRoute.h"

#include <QStringList>

namespace tolva {

PasteRoute PasteRoute::forApp(const QString& wmClass, bool terminalRole)
{
    // These paste the primary selection with Shift+Insert and have no key for the clipboard by default.
    static const QStringList primaryTerminals{QStringLiteral("xterm"),       QStringLiteral("uxterm"),
                                              QStringLiteral("urxvt"),       QStringLiteral("rxvt"),
                                              QStringLiteral("st-256color"), QStringLiteral("st")};
    static const QStringList clipboardTerminals{QStringLiteral("xfce4-terminal"),
                                                QStringLiteral("gnome-terminal"),
                                                QStringLiteral("gnome-terminal-server"),
                                                QStringLiteral("konsole"),
                                                QStringLiteral("kitty"),
                                                QStringLiteral("alacritty"),
                                                QStringLiteral("org.wezfurlong.wezterm"),
                                                QStringLiteral("tilix"),
                                                QStringLiteral("terminator"),
                                                QStringLiteral("mate-terminal"),
                                                QStringLiteral("lxterminal"),
                                                QStringLiteral("qterminal"),
                                                QStringLiteral("terminology"),
                                                QStringLiteral("guake"),
                                                QStringLiteral("tilda"),
                                                QStringLiteral("sakura"),
                                                QStringLiteral("kgx"),
                                                QStringLiteral("org.gnome.console"),
                                                QStringLiteral("ptyxis")};
    const QString name = wmClass.toLower();
    if (primaryTerminals.contains(name))
        return {Selection::primary, PasteChord::shiftInsert};
    if (clipboardTerminals.contains(name) || terminalRole)
        return {Selection::clipboard, PasteChord::ctrlShiftV};
    return {Selection::clipboard, PasteChord::ctrlV};
}

} // namespace tolva
