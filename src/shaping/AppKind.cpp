/*
 * Sorts an app into one of four kinds by looking it up in two constant tables, one keyed by
 * lower-cased identity and one by web host. ofApp() tries the host first and falls back on
 * ofBundle(), which ends at document for an unlisted identity. Both tables are built on first use
 * and only read afterwards, so concurrent lookups need no lock. The remaining functions turn a
 * kind into its raw name or prompt phrase, and a raw name back into a kind.
 */
#include "shaping/AppKind.h"

#include <QHash>

#include <initializer_list>

namespace tolva {
namespace {

// An initializer_list does not own its elements, so a Row must not outlive the braces it was
// written with. Here the rows are used only inside the lambda that fills the table.
struct Row {
    AppKind kind;
    std::initializer_list<const char*> identities;
};

// Each row lists the identities of the same programs on the desktop systems Tolva knows: their bundle
// identifiers and the classes their windows carry under X11.
const QHash<QString, AppKind>& byBundle()
{
    static const QHash<QString, AppKind> table = [] {
        const Row rows[] = {
            {AppKind::chat,
             {"com.tinyspeck.slackmacgap", "com.apple.MobileSMS", "net.whatsapp.WhatsApp", "desktop.WhatsApp",
              "com.hnc.Discord", "com.microsoft.teams2", "com.microsoft.teams", "ru.keepcoder.Telegram",
              "org.whispersystems.signal-desktop",
              // X11 window classes.
              "Slack", "whatsapp-for-linux", "whatsdesk", "discord", "teams-for-linux", "Microsoft Teams - Preview",
              "TelegramDesktop", "Signal", "Element", "Mattermost"}},
            {AppKind::email,
             {"com.apple.mail", "com.microsoft.Outlook", "com.readdle.SparkDesktop", "com.superhuman.electron",
              "com.mimestream.Mimestream",
              // X11 window classes.
              "thunderbird", "thunderbird-esr", "Evolution", "Geary", "Mailspring", "kmail", "Claws-mail"}},
            {AppKind::agent,
             {"com.apple.Terminal", "com.googlecode.iterm2", "net.kovidgoyal.kitty", "dev.warp.Warp-Stable",
              "com.anthropic.claudefordesktop", "com.openai.chat", "com.todesktop.230313mzl4w4u92",
              "com.microsoft.VSCode", "dev.zed.Zed", "com.apple.dt.Xcode",
              // X11 window classes: terminals, then the editors and agents of the row above.
              "XTerm", "UXTerm", "Xfce4-terminal", "Gnome-terminal", "gnome-terminal-server", "konsole", "kitty",
              "Alacritty", "org.wezfurlong.wezterm", "Tilix", "Terminator", "URxvt", "st-256color", "Mate-terminal",
              "Lxterminal", "qterminal", "dev.warp.Warp", "Claude", "Code", "VSCodium", "Cursor", "dev.zed.Zed",
              "jetbrains-idea"}},
        };
        QHash<QString, AppKind> map;
        // Keys are lower-cased to match the lookup in ofBundle(). Inserting a key again replaces
        // its kind, so an identity placed in two rows would take the later one; "dev.zed.Zed"
        // stands twice in one row and ends up as a single entry.
        for (const Row& row : rows)
            for (const char* id : row.identities)
                map.insert(QString::fromUtf8(id).toLower(), row.kind);
        return map;
    }();
    return table;
}

const QHash<QString, AppKind>& byHost()
{
    static const QHash<QString, AppKind> table{
        {QStringLiteral("mail.google.com"), AppKind::email},
        {QStringLiteral("outlook.live.com"), AppKind::email},
        {QStringLiteral("outlook.office.com"), AppKind::email},
        {QStringLiteral("outlook.office365.com"), AppKind::email},
    };
    return table;
}

} // namespace

namespace AppKinds {

QString rawValue(AppKind kind)
{
    // There is no default case, so a compiler can warn when a new kind is not handled. The return
    // after the switch serves document.
    switch (kind) {
    case AppKind::chat: return QStringLiteral("chat");
    case AppKind::email: return QStringLiteral("email");
    case AppKind::agent: return QStringLiteral("agent");
    case AppKind::document: break;
    }
    return QStringLiteral("document");
}

std::optional<AppKind> fromRawValue(QStringView raw)
{
    // Comparing with rawValue() keeps the spelling in one place. The match is case-sensitive, so
    // "Email" gives nothing. A new kind has to be added to this list to be readable.
    for (AppKind kind : {AppKind::chat, AppKind::email, AppKind::agent, AppKind::document})
        if (raw == rawValue(kind))
            return kind;
    return std::nullopt;
}

QString promptName(AppKind kind)
{
    switch (kind) {
    case AppKind::chat: return QStringLiteral("a chat message");
    case AppKind::email: return QStringLiteral("an email");
    case AppKind::agent: return QStringLiteral("an AI agent");
    case AppKind::document: break;
    }
    return QStringLiteral("a document");
}

// Looks for the whole host with no case folding or suffix matching: "Mail.google.com" finds
// nothing. An empty result lets ofApp() go on to the identity.
std::optional<AppKind> of(QStringView host)
{
    const auto it = byHost().constFind(host.toString());
    if (it == byHost().constEnd())
        return std::nullopt;
    return *it;
}

AppKind ofBundle(QStringView bundle) { return byBundle().value(bundle.toString().toLower(), AppKind::document); }

// A browser showing mail.google.com is email whatever its identity. On an unlisted host, "firefox"
// is looked up instead, is in no row and gives document; "kitty" without a host gives agent.
AppKind ofApp(const AppTarget& app)
{
    if (app.host())
        if (const auto kind = of(*app.host()))
            return *kind;
    return ofBundle(app.bundle());
}

} // namespace AppKinds

} // namespace tolva
