/*
 * Builds the version line and the feedback, website and contact URLs from text fixed at build
 * time, and opens the feedback page through the Opener it is given. Both web URLs must parse
 * strictly, use https and name a host; otherwise the result is nullopt or an empty QUrl.
 * openFeedback turns a missing URL into an error before the opener is reached.
 */
#include "app/Beta.h"

#include "base/AppInfo.h"
#include "platform/Opener.h"

#include <QSysInfo>
#include <QUrlQuery>

#ifndef TOLVA_FEEDBACK_SITE
#define TOLVA_FEEDBACK_SITE ""
#endif
#ifndef TOLVA_CONTACT_EMAIL
#define TOLVA_CONTACT_EMAIL ""
#endif

namespace tolva::Beta {

QString versionLine(const QString& version, const QString& build, const QString& system)
{
    return version + QStringLiteral(" (") + build + QStringLiteral(") \u00B7 ") + system;
}

QString versionLine() { return versionLine(AppInfo::version(), AppInfo::build(), QSysInfo::prettyProductName()); }

std::optional<QUrl> feedbackURL(const QString& site)
{
    QUrl url(site.trimmed(), QUrl::StrictMode);
    if (site.trimmed().isEmpty() || !url.isValid() || url.scheme() != u"https" || url.host().isEmpty())
        return std::nullopt;
    // Paths "/app" and "/app/" both become "/app/feedback", and an empty path becomes "/feedback".
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + QStringLiteral("feedback"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("kind"), QStringLiteral("bug"));
    // Encoded beforehand because QUrlQuery takes values in percent-encoded form: a bare plus sign
    // would be read as a space by form decoding.
    query.addQueryItem(QStringLiteral("version"), QString::fromLatin1(QUrl::toPercentEncoding(versionLine())));
    url.setQuery(query);
    return url;
}

std::optional<QUrl> feedbackURL() { return feedbackURL(QStringLiteral(TOLVA_FEEDBACK_SITE)); }

QUrl website()
{
    const QUrl url(QStringLiteral(TOLVA_FEEDBACK_SITE).trimmed(), QUrl::StrictMode);
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty() ? url : QUrl();
}

QUrl contact()
{
    const QString address = QStringLiteral(TOLVA_CONTACT_EMAIL).trimmed();
    // Exactly one @ with something on each side; otherwise the caller gets an empty URL, not a
    // broken mail link.
    if (address.count(QLatin1Char('@')) != 1 || address.startsWith(QLatin1Char('@')) ||
        address.endsWith(QLatin1Char('@')))
        return {};
    const QUrl url(QStringLiteral("mailto:") + address, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

Result<void> openFeedback(Opener& opener)
{
    const auto url = feedbackURL();
    if (!url)
        return failure(
            Error{QStringLiteral("feedback"), 1, QStringLiteral("Feedback is not set up in this build of Tolva.")});
    return opener.open(*url);
}

} // namespace tolva::Beta
