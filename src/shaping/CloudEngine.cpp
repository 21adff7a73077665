#include "shaping/CloudEngine.h"
#include "shaping/NetworkReach.h"

#include "base/AppInfo.h"
#include "base/Clock.h"
#include "base/Json.h"
#include "base/SerialQueue.h"
#include "settings/Settings.h"
#include "shaping/LocalModel.h"
#include "shaping/ShapeClock.h"
#include "shaping/ShapeKey.h"
#include "shaping/ShapeWorkers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <cmath>
#include <mutex>

#ifndef TOLVA_SHAPE_SERVER
#define TOLVA_SHAPE_SERVER ""
#endif

namespace tolva {
namespace {

constexpr qint64 answerLimit = 1'000'000;
constexpr double prewarmSeconds = 20.0;

std::mutex prewarmMutex;
double lastPrewarm = -1e18;

/// The one network client of the cloud engine, on the main thread: Qt Network never blocks it.
QNetworkAccessManager& network()
{
    static auto* manager = [] {
        auto* made = new QNetworkAccessManager;
        made->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
        made->setCookieJar(nullptr);
        return made;
    }();
    return *manager;
}

QNetworkRequest requestFor(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(60'000);
    // The key goes with the request: a redirect may only stay on the service's own origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    return request;
}

CloudEngine::Reply::Transport transportOf(QNetworkReply::NetworkError error)
{
    if (error == QNetworkReply::NoError)
        return CloudEngine::Reply::Transport::ok;
    // Offline is this computer having no network, not a server that cannot be reached.
    if (NetworkReach::unreachable(error) && NetworkReach::offline())
        return CloudEngine::Reply::Transport::offline;
    // Connection, name lookup, encryption, redirect, time-out and proxy failures; HTTP errors carry a status.
    if (error < QNetworkReply::ContentAccessDenied)
        return CloudEngine::Reply::Transport::network;
    return CloudEngine::Reply::Transport::ok;
}

} // namespace

CloudEngine::CloudEngine() : CloudEngine(Options{}) {}

CloudEngine::CloudEngine(Options options) : m_options(std::move(options))
{
    if (!m_options.key)
        m_options.key = [] { return ShapeKey::read(); };
}

QUrl CloudEngine::base()
{
    if (auto chosen = LocalModel::settingAddress(Settings::shapeBaseURL(), QStringLiteral("cloud address")))
        return *chosen;
    return QUrl(QStringLiteral(TOLVA_SHAPE_SERVER));
}

QUrl CloudEngine::baseAddress() const { return m_options.base.isEmpty() ? base() : m_options.base; }

QUrl CloudEngine::shapeURL(const QUrl& base)
{
    QUrl url = base;
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + QStringLiteral("api/shape"));
    return url;
}

QJsonObject CloudEngine::body(const QString& text, const std::optional<QString>& locale, const QStringList& names,
                              const ShapeOptions& options, const std::optional<AppTarget>& app)
{
    QJsonObject object{{QStringLiteral("text"), text},
                       {QStringLiteral("language"), locale.value_or(QStringLiteral("en_US")).replace(u'_', u'-')},
                       {QStringLiteral("names"), QJsonArray::fromStringList(names)},
                       {QStringLiteral("build"), AppInfo::version() + QStringLiteral(" (") + AppInfo::build() + u')'},
                       {QStringLiteral("shape"), QJsonObject{{QStringLiteral("cleanup"), options.cleanup},
                                                             {QStringLiteral("concise"), options.concise},
                                                             {QStringLiteral("adapt"), options.adapt}}}};
    if (options.adapt && app) {
        object.insert(QStringLiteral("app"),
                      QJsonObject{{QStringLiteral("name"), app->name()}, {QStringLiteral("bundle"), app->bundle()}});
        object.insert(QStringLiteral("kind"), AppKinds::rawValue(AppKinds::ofApp(*app)));
    }
    return object;
}

Shape::Outcome CloudEngine::answer(const QString& input, const QStringList& dictionary, const Reply& reply, qint64 ms)
{
    Shape::Outcome out;
    out.ms = ms;
    if (reply.transport == Reply::Transport::offline) {
        out.reason = QStringLiteral("offline");
        return out;
    }
    if (reply.transport == Reply::Transport::network) {
        out.reason = QStringLiteral("network");
        return out;
    }
    switch (reply.status) {
    case 200: break;
    case 400: out.reason = QStringLiteral("input"); return out;
    case 401: out.reason = QStringLiteral("key"); return out;
    case 429: out.reason = QStringLiteral("limit"); return out;
    case 502: out.reason = QStringLiteral("upstream"); return out;
    default: out.reason = QStringLiteral("http %1").arg(reply.status); return out;
    }
    auto object = reply.body ? Json::parseObject(*reply.body) : failure(Error::plain(QString()));
    const auto text = object ? Json::string(*object, QLatin1StringView("text")) : std::nullopt;
    if (!text) {
        out.reason = QStringLiteral("unreadable");
        return out;
    }
    const QString shaped = text->trimmed();
    out.text = shaped;
    out.model = Json::string(*object, QLatin1StringView("model"));
    // A figure the service reports that a whole number cannot hold is no figure.
    if (auto serverMs = Json::number(*object, QLatin1StringView("ms"));
        serverMs && std::isfinite(*serverMs) && std::fabs(*serverMs) < 9.0e15)
        out.serverMs = static_cast<qint64>(std::trunc(*serverMs));
    out.wordsIn = Shape::wordCount(input);
    out.wordsOut = Shape::wordCount(shaped);
    out.reason = Shape::accept(input, shaped, dictionary);
    out.accepted = !out.reason;
    return out;
}

Task<Shape::Outcome> CloudEngine::outcome(const QString& text, const std::optional<QString>& locale,
                                          const ShapeOptions& options, const std::optional<AppTarget>& app)
{
    const double start = monotonicSeconds();
    const QUrl address = shapeURL(baseAddress());
    const bool hasServer = !baseAddress().isEmpty();
    auto key = m_options.key;
    auto fallback = [start] { return Shape::timedOut(start); };
    auto reply = std::make_shared<QPointer<QNetworkReply>>();
    auto work = [=](CancelToken token) {
        Promise<Shape::Outcome> done;
        ShapeWorkers::run([=] {
            Shape::Outcome early;
            if (!hasServer)
                early.reason = QStringLiteral("no server");
            const std::optional<QString> accessKey = hasServer ? key() : std::nullopt;
            if (hasServer && !accessKey)
                early.reason = QStringLiteral("no key");
            if (early.reason) {
                early.ms = Shape::msSince(start);
                done.resolve(early);
                return;
            }
            const QStringList dictionary = ShapeDictionary::load();
            const QStringList names = Shape::names(text, dictionary);
            const QByteArray payload =
                QJsonDocument(body(text, locale, names, options, app)).toJson(QJsonDocument::Compact);
            runOnMain([=] {
                if (token.isCancelled())
                    return;
                QNetworkRequest request = requestFor(address);
                request.setRawHeader("Authorization", "Bearer " + accessKey->toUtf8());
                request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
                QNetworkReply* sent = network().post(request, payload);
                *reply = sent;
                QObject::connect(sent, &QNetworkReply::readyRead, sent, [sent] {
                    if (sent->bytesAvailable() > answerLimit)
                        sent->abort();
                });
                QObject::connect(sent, &QNetworkReply::finished, sent, [=] {
                    sent->deleteLater();
                    Reply got;
                    got.transport = transportOf(sent->error());
                    got.status = sent->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                    if (sent->bytesAvailable() > answerLimit)
                        got.transport = Reply::Transport::network;
                    else if (got.transport == Reply::Transport::ok && got.status == 200)
                        got.body = sent->readAll();
                    done.resolve(answer(text, dictionary, got, Shape::msSince(start)));
                });
            });
        });
        return done.task();
    };
    Task<Shape::Outcome> winner = ShapeClock::within<Shape::Outcome>(fallback, Shape::budget(text), work);
    // A request still running when the race is decided is dropped with its connection.
    winner.then(mainExecutor(), [reply](const Shape::Outcome&) {
        if (*reply && (*reply)->isRunning())
            (*reply)->abort();
    });
    return winner;
}

Task<std::optional<QString>> CloudEngine::shape(const QString& text, const ShapeOptions& options,
                                                const std::optional<AppTarget>& app, const QStringList&,
                                                const std::optional<QString>& locale, double, const CancelToken&)
{
    Promise<std::optional<QString>> done;
    outcome(text, locale, options, app).then(inlineExecutor(), [done](const Shape::Outcome& out) {
        done.resolve(out.accepted ? out.text : std::nullopt);
    });
    return done.task();
}

void CloudEngine::prewarm()
{
    const QUrl address = baseAddress();
    if (address.isEmpty())
        return;
    // Reading the key once while the user talks finds out early whether the Secret Service answers.
    ShapeWorkers::run([key = m_options.key] { (void)key(); });
    {
        std::lock_guard lock(prewarmMutex);
        const double now = monotonicSeconds();
        if (now - lastPrewarm <= prewarmSeconds)
            return;
        lastPrewarm = now;
    }
    const QUrl url = shapeURL(address);
    runOnMain([url] {
        QNetworkReply* sent = network().head(requestFor(url));
        QObject::connect(sent, &QNetworkReply::finished, sent, &QObject::deleteLater);
    });
}

} // namespace tolva
