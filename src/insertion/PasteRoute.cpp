/*
 * Picks the selection and chord for the app in front from its window class, with the terminal role
 * as a fallback, and rewrites text into a single line for terminals. The two work separately:
 * forApp() does not touch the text, so a caller has to apply forTerminal() itself where
 * reachesTerminal() holds.
 */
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
    // The tables are in lower case and matched whole, so "XTerm" is found as "xterm", while a
    // longer name containing it is not.
    const QString name = wmClass.toLower();
    // Looked up before terminalRole counts, since an xterm that reports the terminal role must
    // still get the primary selection.
    if (primaryTerminals.contains(name))
        return {Selection::primary, PasteChord::shiftInsert};
    if (clipboardTerminals.contains(name) || terminalRole)
        return {Selection::clipboard, PasteChord::ctrlShiftV};
    return {Selection::clipboard, PasteChord::ctrlV};
}

QString PasteRoute::forTerminal(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Walks code points rather than UTF-16 units, so a character outside the basic plane is copied
    // whole.
    for (const char32_t c : text.toUcs4()) {
        const bool direction =
            c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
        // Has to come before the control range below, which would drop line feed, carriage return,
        // tab and 0x85 and join the words around them. A blank is added only if none stands there
        // yet: "a\r\n\tb" becomes "a b".
        if (c == U'\n' || c == U'\r' || c == U'\t' || c == 0x2028 || c == 0x2029 || c == 0x85) {
            if (!out.endsWith(u' '))
                out += u' ';
        } else if (c < 0x20 || (c >= 0x7F && c < 0xA0) || direction) {
            continue;
        } else {
            out += QString::fromUcs4(&c, 1);
        }
    }
    // Also takes off blanks at both ends, including one left by a final line break; text made up
    // of breaks alone comes out empty.
    return out.trimmed();
}

} // namespace tolva
