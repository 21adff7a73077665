#pragma once

#include <QString>

#include <optional>

namespace tolva {

struct FrontWindow;

/// The kind of text an app expects, from fixed tables of app identities and web hosts. An app in no table is
/// a document.
enum class AppKind { chat, email, agent, document };

namespace AppKinds {
[[nodiscard]] QString rawValue(AppKind kind);
[[nodiscard]] std::optional<AppKind> fromRawValue(QStringView raw);
/// The phrase the local model's prompt uses: "a chat message", "an email", "an AI agent", "a document".
[[nodiscard]] QString promptName(AppKind kind);
/// The kind of a host exactly as given, or nothing when it is not a web-mail host.
[[nodiscard]] std::optional<AppKind> of(QStringView host);
/// The kind of an app identity in any letter case; document when it is in no table.
[[nodiscard]] AppKind ofBundle(QStringView bundle);
/// Whether the identity is a web browser's, whose page host then decides the kind.
[[nodiscard]] bool isBrowser(QStringView bundle);
} // namespace AppKinds

/// The app a text goes to: its name, its identity and, for a browser, the host of the page in front.
/// Here the identity ("bundle") is the class of the window's WM_CLASS ("Mousepad", "firefox"); the tables also
/// hold the identities the same programs have on other systems.
class AppTarget {
public:
    AppTarget(QString name, QString bundle, std::optional<QString> host);

    /// The target of the window in front, without a host; nothing when it has neither a name nor an identity.
    [[nodiscard]] static std::optional<AppTarget> of(const FrontWindow& window);
    /// Trimmed, lower-cased, without trailing dots and one leading "www."; nothing when empty.
    [[nodiscard]] static std::optional<QString> normalised(const QString& host);

    [[nodiscard]] const QString& name() const { return m_name; }
    [[nodiscard]] const QString& bundle() const { return m_bundle; }
    [[nodiscard]] const std::optional<QString>& host() const { return m_host; }
    /// A web-mail host decides; otherwise the identity; otherwise document.
    [[nodiscard]] AppKind kind() const;

    friend bool operator==(const AppTarget&, const AppTarget&) = default;

private:
    QString m_name;
    QString m_bundle;
    std::optional<QString> m_host;
};

} // namespace tolva
