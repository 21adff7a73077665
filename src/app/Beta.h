#pragma once

#include "base/Result.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace tolva {

class Opener;

/// The version line that names this build and the system, and the maker's feedback page that receives it.
namespace Beta {

/// "0.1.0 (212) · Debian GNU/Linux 12 (bookworm)".
[[nodiscard]] QString versionLine();
/// The version line from its parts.
[[nodiscard]] QString versionLine(const QString& version, const QString& build, const QString& system);
/// The feedback page with the kind and version line, or nothing when this build names no site.
[[nodiscard]] std::optional<QUrl> feedbackURL(const QString& site);
[[nodiscard]] std::optional<QUrl> feedbackURL();
/// The maker's web site, and the maker's contact as a mail address; each empty when this build names none.
[[nodiscard]] QUrl website();
[[nodiscard]] QUrl contact();
/// Opens the feedback page in the person's browser; an error says when no site is set up.
[[nodiscard]] Result<void> openFeedback(Opener& opener);

} // namespace Beta

} // namespace tolva
