/*
 * Builds the address and the agent of an update request and reads the reply, with no network
 * access or state of its own. requestUrl() checks the feed's address and adds the pairs that
 * parameters() gives. parse() reduces the reply to a version and perhaps a page, and isNewer()
 * weighs that version against the running one.
 */
#include "app/UpdateFeed.h"

#include "base/AppInfo.h"
#include "base/Json.h"

#include <QStringList>
#include <QUrlQuery>
#include <QVersionNumber>

namespace tolva::UpdateFeed {

// The upper bounds belong to their band: 5 gives "1-5" and 6 gives "6-20". A negative count is
// sent as "0".
QString recordingsBand(qint64 count)
{
    if (count <= 0)
        return QStringLiteral("0");
    if (count <= 5)
        return QStringLiteral("1-5");
    if (count <= 20)
        return QStringLiteral("6-20");
    return QStringLiteral("21+");
}

QString ownAgent()
{
    // Like any client's agent it begins with the program and its version, which the feed's agent replaces.
    return QStringLiteral("Tolva/") + AppInfo::version() + QStringLiteral(" TolvaUpdater/1 Qt/") +
           QString::fromLatin1(qVersion());
}

QString userAgent(const QString& build, const QString& own)
{
    QStringList words = own.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // With build "57", "Tolva/0.2.0 TolvaUpdater/1" becomes "Tolva/57 TolvaUpdater/1". The check
    // is needed because removeFirst() must not be called on an empty list.
    if (!words.isEmpty())
        words.removeFirst();
    return QStringLiteral("Tolva/") + build + QLatin1Char(' ') + words.join(QLatin1Char(' '));
}

QList<QPair<QString, QString>> parameters(bool shareUsage, const QString& osVersion, qint64 recordings)
{
    if (!shareUsage)
        return {};
    return {{QStringLiteral("os"), osVersion}, {QStringLiteral("recs"), recordingsBand(recordings)}};
}

namespace {

// QUrl::host() gives an IPv6 address without its brackets, hence the bare "::1".
bool isThisComputer(const QString& host) { return host == u"localhost" || host == u"127.0.0.1" || host == u"::1"; }

} // namespace

Result<QUrl> requestUrl(const QString& feed, const QList<QPair<QString, QString>>& params)
{
    if (feed.trimmed().isEmpty())
        return failure(Error{QStringLiteral("update"), notSetUp, QStringLiteral("no update feed is set up")});
    QUrl url(feed.trimmed(), QUrl::StrictMode);
    // A relative address such as "feed.json" is valid to QUrl but has no host, so both are
    // checked.
    if (!url.isValid() || url.host().isEmpty())
        return failure(Error{QStringLiteral("update"), refused, QStringLiteral("the update feed is not an address")});
    if (url.scheme() != u"https" && !(url.scheme() == u"http" && isThisComputer(url.host())))
        return failure(Error{QStringLiteral("update"), refused,
                             QStringLiteral("the update feed is not an https address (%1:)").arg(url.scheme())});
    // Starts from the address's own query, so parameters already in the feed's address are kept.
    QUrlQuery query(url);
    for (const auto& [key, value] : params)
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(query);
    return url;
}

Result<Release> parse(const QByteArray& body)
{
    auto object = Json::parseObject(body);
    if (!object)
        return failure(
            Error{QStringLiteral("update"), 1, QStringLiteral("the update feed did not send a JSON object")});
    const auto version = Json::string(*object, QLatin1StringView("version"));
    // Where the number stopped: "0.2.0-beta" parses up to 5 of its 10 characters and is refused.
    qsizetype end = 0;
    if (!version || version->size() > 32 || QVersionNumber::fromString(*version, &end).isNull() ||
        end != version->size())
        return failure(Error{QStringLiteral("update"), 2, QStringLiteral("the update feed names no version")});
    Release release{*version, std::nullopt};
    if (const auto page = Json::string(*object, QLatin1StringView("page"))) {
        const QUrl url(*page, QUrl::StrictMode);
        // A page that does not pass is dropped without an error, so the new version is still
        // reported.
        if (url.isValid() && url.scheme() == u"https" && !url.host().isEmpty())
            release.page = url;
    }
    return release;
}

bool isNewer(const QString& candidate, const QString& running)
{
    // A candidate that cannot be read parses to no segments and never counts as newer.
    return QVersionNumber::compare(QVersionNumber::fromString(candidate), QVersionNumber::fromString(running)) > 0;
}

} // namespace tolva::UpdateFeed
