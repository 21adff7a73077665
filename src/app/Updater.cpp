/*
 * Asks the feed for its version and turns whatever comes of it into one Answer with a text ready
 * to show. check() builds the address from the settings, reads a bounded reply and compares
 * versions; checkForUpdates() puts the Answer in a message box. When the address cannot be used,
 * `done` runs before check() returns, otherwise from the reply's finished signal.
 */
#include "app/Updater.h"

#include "base/AppInfo.h"
#include "base/Log.h"
#include "settings/Settings.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QSysInfo>
#include <QVersionNumber>

#include <memory>

namespace tolva {

// The feed's address is not checked here: each check() does that and reports what is wrong with
// it.
Updater::Updater(QString feed, QObject* parent)
    : QObject(parent), m_feed(std::move(feed)),
      m_userAgent(UpdateFeed::userAgent(AppInfo::build(), UpdateFeed::ownAgent())),
      m_network(std::make_unique<QNetworkAccessManager>())
{
}

Updater::~Updater() = default;

QString Updater::osVersion()
{
    // The segments are numbers, so a leading zero is lost: "24.04" becomes "24.4". A product
    // version that does not begin with a number gives "0.0".
    const QVersionNumber version = QVersionNumber::fromString(QSysInfo::productVersion());
    return QString::number(version.majorVersion()) + QLatin1Char('.') + QString::number(version.minorVersion());
}

namespace {

/// A check that did not get a good answer: logged with why, and told to the person.
Updater::Answer failed(const QString& why)
{
    Log::write(QStringLiteral("update: the check failed: ") + why);
    return {Updater::Outcome::failed, QStringLiteral("Tolva could not check for updates: ") + why + QLatin1Char('.'),
            std::nullopt};
}

} // namespace

void Updater::check(std::function<void(const Answer&)> done)
{
    const auto url = UpdateFeed::requestUrl(
        m_feed, UpdateFeed::parameters(Settings::shareUsage(), osVersion(), Settings::recordingsTotal()));
    // Kept apart from the other errors: a build without a feed is no failure, and its box shows as
    // information, not as a warning.
    if (!url && url.error().code == UpdateFeed::notSetUp) {
        Log::write(QStringLiteral("update: no update feed is set up in this build"));
        done({Outcome::notSetUp, QStringLiteral("Updates are not set up in this build of Tolva."), std::nullopt});
        return;
    }
    if (!url) {
        done(failed(url.error().message));
        return;
    }
    QNetworkRequest request(*url);
    request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
    request.setTransferTimeout(timeoutMs);
    // Redirects may lead from http to https but not back, so a request begun over https stays on
    // it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = m_network->get(request);
    // The answer is read as it comes, up to its bound: a longer one ends the request.
    auto body = std::make_shared<QByteArray>();
    // Shared by the two handlers below, which outlive this call; their connections keep both
    // values alive.
    auto tooLong = std::make_shared<bool>(false);
    // Reads at most one byte past the limit, enough to tell a full answer from one that is too
    // long: with 65536 bytes held it asks for 1 more, and getting it trips the check.
    const auto take = [reply, body, tooLong] {
        *body += reply->read(UpdateFeed::answerLimit + 1 - body->size());
        if (body->size() > UpdateFeed::answerLimit && !*tooLong) {
            *tooLong = true;
            // abort() emits finished before it returns, so the flag must be set by now; otherwise
            // the handler would report the abort's own error instead of the length.
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::readyRead, this, take);
    connect(reply, &QNetworkReply::finished, this, [reply, body, tooLong, take, done = std::move(done)] {
        // Not deleted directly, since this runs inside a signal of the reply itself.
        reply->deleteLater();
        // Fetches what is left unread. This read can itself pass the limit, so the flag is looked
        // at again afterwards.
        if (!*tooLong)
            take();
        if (*tooLong) {
            done(failed(
                QStringLiteral("the update feed's answer is longer than %1 KiB").arg(UpdateFeed::answerLimit / 1024)));
            return;
        }
        // Without an HTTP response the attribute is empty and this is 0; the network error then
        // gives the reason. A success other than 200, such as 204, is refused too.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            done(failed(reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                                 : QStringLiteral("HTTP ") + QString::number(status)));
            return;
        }
        const auto release = UpdateFeed::parse(*body);
        if (!release) {
            done(failed(release.error().message));
            return;
        }
        // A feed that names the same or an older version falls through to "up to date".
        if (UpdateFeed::isNewer(release->version, AppInfo::version())) {
            Log::write(QStringLiteral("update: version ") + release->version + QStringLiteral(" is available"));
            done({Outcome::newer,
                  QStringLiteral("Tolva ") + release->version + QStringLiteral(" is available. You have ") +
                      AppInfo::version() + QLatin1Char('.'),
                  release->page});
            return;
        }
        Log::write(QStringLiteral("update: up to date (the feed names ") + release->version + QLatin1Char(')'));
        done({Outcome::upToDate, QStringLiteral("Tolva ") + AppInfo::version() + QStringLiteral(" is up to date."),
              std::nullopt});
    });
}

void Updater::checkForUpdates()
{
    check([](const Answer& answer) {
        auto* box = new QMessageBox(answer.outcome == Outcome::failed ? QMessageBox::Warning : QMessageBox::Information,
                                    QStringLiteral("Check for Updates"), answer.text, QMessageBox::Close);
        // The box has no parent and show() does not wait, so it has to delete itself when closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        // The version comes from the feed: it is shown as it stands, never read as markup.
        box->setTextFormat(Qt::PlainText);
        if (answer.page) {
            QPushButton* open = box->addButton(QStringLiteral("Open Download Page"), QMessageBox::AcceptRole);
            // Copied, because `answer` is only a reference and is gone by the time the button is
            // clicked.
            const QUrl page = *answer.page;
            connect(open, &QPushButton::clicked, box, [page] { QDesktopServices::openUrl(page); });
        }
        box->show();
    });
}

} // namespace tolva
