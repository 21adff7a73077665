/*
 * Tests the update check from its pure parts up to a whole request over HTTP. The first tests call
 * the functions that build the request, read the answer, compare versions and make the feedback
 * address. The later ones run an `Updater` against `Feed`, a small server in the same process:
 * `http` makes the response, `ask` waits for the result, and `Feed` keeps the request for checks
 * on what was sent. They swap in a settings store of their own and take it back at the end.
 */
#include "app/Updater.h"
#include "app/Beta.h"
#include "app/UpdateFeed.h"

#include "base/AppInfo.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace tolva;

TEST(UpdateFeed, BandsUserAgentAndParameters)
{
    // Both edges of the closed bands are tried, as 5 and 6 or 20 and 21 must fall on different
    // sides. A count below zero reads as none.
    const std::pair<qint64, const char*> bands[] = {{-1, "0"},   {0, "0"},     {1, "1-5"}, {5, "1-5"},
                                                    {6, "6-20"}, {20, "6-20"}, {21, "21+"}};
    for (const auto& [count, band] : bands)
        EXPECT_EQ(UpdateFeed::recordingsBand(count), QString::fromLatin1(band)) << count;
    // The first word of the given agent gives way to Tolva and the build, and the two spaces
    // before `extra` become one. With a single word, nothing but the space is left after the
    // build.
    EXPECT_EQ(UpdateFeed::userAgent("212", "Updater/2 Qt/6.4  extra"), QStringLiteral("Tolva/212 Qt/6.4 extra"));
    EXPECT_EQ(UpdateFeed::userAgent("?", "Single"), QStringLiteral("Tolva/? "));
    // With sharing off there are no parameters at all, not even the system version.
    EXPECT_TRUE(UpdateFeed::parameters(false, "12.0", 9).isEmpty());
    const auto params = UpdateFeed::parameters(true, "12.0", 9);
    ASSERT_EQ(params.size(), 2);
    EXPECT_EQ(params[0], (QPair<QString, QString>{"os", "12.0"}));
    EXPECT_EQ(params[1], (QPair<QString, QString>{"recs", "6-20"}));
    EXPECT_FALSE(UpdateFeed::requestUrl("", params));
    EXPECT_FALSE(UpdateFeed::requestUrl("file:///etc/passwd", params));
    EXPECT_FALSE(UpdateFeed::requestUrl("not a url", params));
    // Plain http only from this computer: the answer names the page the person is sent to.
    const auto plain = UpdateFeed::requestUrl("http://example.test/feed.json", params);
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error().code, UpdateFeed::refused);
    EXPECT_EQ(UpdateFeed::requestUrl("", params).error().code, UpdateFeed::notSetUp);
    EXPECT_TRUE(UpdateFeed::requestUrl("http://127.0.0.1:8080/feed", params));
    EXPECT_EQ(UpdateFeed::requestUrl("https://example.test/feed.json", params)->toString(),
              QStringLiteral("https://example.test/feed.json?os=12.0&recs=6-20"));
}

TEST(UpdateFeed, ReadsTheAnswerStrictly)
{
    const auto good = UpdateFeed::parse(R"({"version": "0.10.0", "page": "https://example.test/0.10"})");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->version, QStringLiteral("0.10.0"));
    EXPECT_EQ(good->page, QUrl("https://example.test/0.10"));
    // A page that is not a web address is dropped while the version is still taken. The `j`
    // delimiter is needed because the text holds a closing bracket followed by a quote, which
    // would end a plain raw string.
    EXPECT_FALSE(UpdateFeed::parse(R"j({"version": "0.2", "page": "javascript:alert(1)"})j")->page);
    EXPECT_FALSE(UpdateFeed::parse(R"({"version": 2})"));
    EXPECT_FALSE(UpdateFeed::parse("<rss/>"));
    // Parts compare as numbers: 10 is above 9, where a comparison as text would put 0.10.0 below
    // 0.9.1.
    EXPECT_TRUE(UpdateFeed::isNewer("0.10.0", "0.9.1"));
    EXPECT_FALSE(UpdateFeed::isNewer("0.1.0", "0.1.0"));
    EXPECT_FALSE(UpdateFeed::isNewer("0.0.9", "0.1.0"));
}

TEST(Beta, VersionLineAndFeedbackPage)
{
    EXPECT_EQ(Beta::versionLine("1.4", "212", "Debian GNU/Linux 12 (bookworm)"),
              QStringLiteral("1.4 (212) \u00B7 Debian GNU/Linux 12 (bookworm)"));
    EXPECT_FALSE(Beta::feedbackURL(""));
    EXPECT_FALSE(Beta::feedbackURL("http://example.test"));
    const auto url = Beta::feedbackURL("https://example.test/tolva");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->path(), QStringLiteral("/tolva/feedback"));
    const QUrlQuery query(*url);
    EXPECT_EQ(query.queryItemValue("kind"), QStringLiteral("bug"));
    // The version line can hold spaces, brackets and a dot outside ASCII, so it is compared
    // decoded.
    EXPECT_EQ(query.queryItemValue("version", QUrl::FullyDecoded), Beta::versionLine());
}

namespace {

/// A feed on the loopback that answers every request with one canned response and keeps what it was asked.
class Feed {
public:
    explicit Feed(QByteArray response) : m_response(std::move(response))
    {
        // No port is given, so the system picks a free one, which `url` reads back.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                m_request += socket->readAll();
                // A request may come in several pieces. The answer waits for the blank line that
                // ends the headers, so `request` holds the whole head by then.
                if (!m_request.contains("\r\n\r\n"))
                    return;
                socket->write(m_response);
                socket->disconnectFromHost();
            });
        });
    }
    [[nodiscard]] QString url() const { return QStringLiteral("http://127.0.0.1:%1/feed").arg(m_server.serverPort()); }
    [[nodiscard]] const QByteArray& request() const { return m_request; }

private:
    QTcpServer m_server;
    QByteArray m_response;
    QByteArray m_request;
};

// Content-Length is counted from the body, so a bad body still arrives as a complete response and
// what fails is its content.
QByteArray http(const QByteArray& status, const QByteArray& body)
{
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Turns the callback into a return value. Empty means that no answer came within 20 seconds, which
// the callers tell apart from an answer of `failed`.
std::optional<Updater::Answer> ask(Updater& updater)
{
    std::optional<Updater::Answer> answer;
    updater.check([&](const Updater::Answer& a) { answer = a; });
    (void)test::waitUntil([&] { return answer.has_value(); }, std::chrono::seconds(20));
    return answer;
}

} // namespace

TEST(Updater, TellsOfANewerVersionAndSendsTheAgentAndParameters)
{
    test::TempDir dir;
    SettingsStore store(dir.file("settings.json"));
    SettingsStore::overrideStandard(&store);
    Settings::setShareUsage(true);
    Settings::setRecordingsTotal(3);
    Feed feed(http("200 OK", R"({"version": "99.0.0", "page": "https://example.test/99"})"));
    Updater updater(feed.url());
    const auto answer = ask(updater);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->outcome, Updater::Outcome::newer);
    EXPECT_TRUE(answer->text.contains(QStringLiteral("99.0.0")));
    EXPECT_EQ(answer->page, QUrl("https://example.test/99"));
    EXPECT_TRUE(feed.request().contains("recs=1-5"));
    EXPECT_TRUE(feed.request().contains("User-Agent: Tolva/" + AppInfo::build().toUtf8() + " TolvaUpdater"))
        << feed.request().toStdString();
    SettingsStore::overrideStandard(nullptr);
}

TEST(Updater, NeverClaimsToBeUpToDateWithoutAGoodAnswer)
{
    test::TempDir dir;
    SettingsStore store(dir.file("settings.json"));
    SettingsStore::overrideStandard(&store);
    Settings::setShareUsage(false);
    struct Case {
        QByteArray response;
        Updater::Outcome outcome;
    };
    // The first response names the running version and is the one that may say up to date. The
    // last names a newer version, but its notes alone are as long as the limit and the JSON around
    // them takes it over, so the version must not be used.
    const Case cases[] = {
        {http("200 OK", R"({"version": ")" + AppInfo::version().toUtf8() + R"("})"), Updater::Outcome::upToDate},
        {http("500 Internal Server Error", "{}"), Updater::Outcome::failed},
        {http("200 OK", "not json"), Updater::Outcome::failed},
        {http("200 OK", R"({"name": "Tolva"})"), Updater::Outcome::failed},
        // A version with more after it, and an answer past its bound, are not taken.
        {http("200 OK", R"({"version": "99.0<b>"})"), Updater::Outcome::failed},
        {http("200 OK", R"({"version": "99.0", "notes": ")" + QByteArray(UpdateFeed::answerLimit, 'x') + R"("})"),
         Updater::Outcome::failed},
    };
    for (const Case& c : cases) {
        Feed feed(c.response);
        Updater updater(feed.url());
        const auto answer = ask(updater);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->outcome, c.outcome) << c.response.toStdString();
        EXPECT_FALSE(feed.request().contains("recs=")) << "usage is not shared";
    }
    Updater none{QString()};
    const auto unset = ask(none);
    ASSERT_TRUE(unset);
    EXPECT_EQ(unset->outcome, Updater::Outcome::notSetUp);
    EXPECT_TRUE(unset->text.contains(QStringLiteral("not set up")));
    // Nobody listening.
    quint16 port = 0;
    {
        // The probe is closed at the end of this block, so its port was free a moment ago and a
        // connection to it should be refused.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        port = probe.serverPort();
    }
    Updater refused(QStringLiteral("http://127.0.0.1:%1/feed").arg(port));
    const auto failed = ask(refused);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->outcome, Updater::Outcome::failed);
    EXPECT_TRUE(failed->text.startsWith(QStringLiteral("Tolva could not check for updates")));
    SettingsStore::overrideStandard(nullptr);
}
