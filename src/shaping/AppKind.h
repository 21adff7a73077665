#pragma once

#include "platform/Desktop.h"

#include <QString>

#include <optional>

namespace tolva {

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
/// The kind of an app: a web-mail host decides; otherwise the identity; otherwise document.
[[nodiscard]] AppKind ofApp(const AppTarget& app);
} // namespace AppKinds

} // namespace tolva
