/*
 * Describes the app a text goes to and works out which kind of text it expects. The constructor
 * normalises the host once, so that kind() can look it up by exact match; the identity is kept as
 * given and lower-cased at each lookup. kind() asks the host table first, then the identity table,
 * and ends at document. isBrowser() answers from a separate set that kind() does not consult. The
 * tables are function statics, filled on first use and only read afterwards.
 */
#include "shaping/AppTarget.h"

#include "platform/Desktop.h"

#include <QHash>
#include <QSet>

#include <initializer_list>
#include <utility>

namespace tolva {
namespace {

struct Row {
    AppKind kind;
    std::initializer_list<const char*> identities;
};

// Each row lists the identities of the same programs on the desktop systems Tolva knows: their bundle
// identifiers and the classes their windows carry under X11.
const QHash<QString, AppKind>& byBundle()
{
    // The lambda runs once, on the first call; C++ makes other threads wait until the static is
    // initialised.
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
        // Only the map keeps anything from the rows: the literals are copied into QString keys, in
        // lower case because ofBundle() searches that way.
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

// None of these identities is in byBundle(), so a browser whose host is missing or unlisted counts
// as document.
const QSet<QString>& browsers()
{
    static const QSet<QString> set = [] {
        QSet<QString> s;
        for (const char* id :
             {"com.google.Chrome", "com.google.Chrome.beta", "com.google.Chrome.dev", "com.google.Chrome.canary",
              "org.chromium.Chromium", "com.apple.Safari", "com.apple.SafariTechnologyPreview",
              "company.thebrowser.Browser", "company.thebrowser.dia", "com.brave.Browser", "com.microsoft.edgemac",
              "com.vivaldi.Vivaldi", "com.operasoftware.Opera",
              // X11 window classes.
              "Google-chrome", "Google-chrome-beta", "Google-chrome-unstable", "Chromium", "Chromium-browser",
              "firefox", "firefox-esr", "Navigator", "Brave-browser", "Microsoft-edge", "Vivaldi-stable", "Opera",
              "librewolf", "epiphany"})
            s.insert(QString::fromUtf8(id).toLower());
        return s;
    }();
    return set;
}

} // namespace

namespace AppKinds {

QString rawValue(AppKind kind)
{
    // document leaves the switch and shares the final return, which also gives the function a
    // value on every path.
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
    // Tries each kind's own raw name, so the text must match exactly, letter case included.
    // Unknown text gives nothing rather than document, which lets a caller tell the two apart.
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

std::optional<AppKind> of(QStringView host)
{
    // The table is searched for the complete host. A port is part of the text, so
    // "mail.google.com:443" does not match.
    const auto it = byHost().constFind(host.toString());
    if (it == byHost().constEnd())
        return std::nullopt;
    return *it;
}

AppKind ofBundle(QStringView bundle) { return byBundle().value(bundle.toString().toLower(), AppKind::document); }

// Folds case as the set was built, so "Firefox" and "firefox" both match.
bool isBrowser(QStringView bundle) { return browsers().contains(bundle.toString().toLower()); }

} // namespace AppKinds

AppTarget::AppTarget(QString name, QString bundle, std::optional<QString> host)
    : m_name(std::move(name)), m_bundle(std::move(bundle)), m_host(host ? normalised(*host) : std::nullopt)
{
}

std::optional<AppTarget> AppTarget::of(const FrontWindow& window)
{
    // Either one is enough. A window with a name but no class still gives a target, and its kind
    // falls to document because no identity matches.
    if (window.appName.isEmpty() && window.wmClass.isEmpty())
        return std::nullopt;
    // The window gives no page host, so a target made here is judged by its identity alone.
    return AppTarget(window.appName, window.wmClass, std::nullopt);
}

std::optional<QString> AppTarget::normalised(const QString& host)
{
    QString text = host.trimmed().toLower();
    while (text.endsWith(u'.'))
        text.chop(1);
    if (text.startsWith(u"www."))
        text.remove(0, 4);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

AppKind AppTarget::kind() const
{
    // An unlisted host does not settle the kind; it falls through to the identity. "Slack" without
    // a host gives chat, and "firefox" with mail.google.com gives email.
    if (m_host)
        if (const auto kind = AppKinds::of(*m_host))
            return *kind;
    return AppKinds::ofBundle(m_bundle);
}

} // namespace tolva
