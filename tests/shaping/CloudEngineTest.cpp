/*
 * Checks CloudEngine against loopback servers that answer, misbehave or redirect, and so covers
 * the request it sends, the answers it accepts and the reason it gives for each failure. Most
 * tests build an engine with a fixed key and the server's address, then wait for one outcome
 * through shapeWith(). The last test also asks LocalModel for its manifest and runs itself again
 * in separate network namespaces to tell being offline from an unknown host.
 */
#include "shaping/CloudEngine.h"
#include "LoopbackServer.h"
#include "ShapingFixture.h"
#include "base/Clock.h"
#include "shaping/LocalModel.h"
#include "shaping/NetworkReach.h"

#include <QCoreApplication>
#include <QProcess>

#include <QJsonDocument>
#include <QJsonObject>

using namespace tolva;
using namespace tolva::test;
using Mode = LoopbackServer::Mode;

namespace {

const QString dictation = QStringLiteral("so um please send the report to ann by friday");

class CloudEngineTest : public ShapingFixture {
protected:
    CloudEngine engine(const QUrl& base, std::optional<QString> key = QStringLiteral("secret-key"))
    {
        // The key is handed over as a callback that owns its copy; a nullopt stands for a user
        // without a key.
        return CloudEngine(CloudEngine::Options{[key] { return key; }, base});
    }
    Shape::Outcome shapeWith(CloudEngine& engine, const QString& text = dictation)
    {
        return await(
            engine.outcome(text, QStringLiteral("en_GB"), ShapeOptions{true, false, true},
                           AppTarget(QStringLiteral("Thunderbird"), QStringLiteral("thunderbird"), std::nullopt)));
    }
};

TEST_F(CloudEngineTest, SendsTheTextWithTheKeyAndTakesAnAcceptedAnswer)
{
    LoopbackServer server([](const LoopbackServer::Request&) {
        // The answer has stray white space and a fractional time, so the test sees the text
        // trimmed and 321.7 cut to 321.
        return LoopbackServer::json(
            200, R"({"text": " Please send the report to Ann by Friday.\n", "model": "m1", "ms": 321.7})");
    });
    auto cloud = engine(server.url(QStringLiteral("/base")));
    const Shape::Outcome out = shapeWith(cloud);
    EXPECT_TRUE(out.accepted) << out.reason.value_or(QString()).toStdString();
    EXPECT_EQ(out.text, QStringLiteral("Please send the report to Ann by Friday."));
    EXPECT_EQ(out.model, QStringLiteral("m1"));
    EXPECT_EQ(out.serverMs, 321);
    ASSERT_EQ(server.requests().size(), 1u);
    const auto& request = server.requests().front();
    EXPECT_EQ(request.method, "POST");
    // The engine appends its own path to the base, keeping the "/base" that is already there.
    EXPECT_EQ(request.path, "/base/api/shape");
    EXPECT_TRUE(request.headers.contains("Authorization: Bearer secret-key"));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // The locale name en_GB is sent as the language tag en-GB. The caller passes no kind, so the
    // engine itself arrives at "email".
    EXPECT_EQ(body.value(QStringLiteral("language")).toString(), QStringLiteral("en-GB"));
    EXPECT_EQ(body.value(QStringLiteral("kind")).toString(), QStringLiteral("email"));
    EXPECT_EQ(body.value(QStringLiteral("app")).toObject().value(QStringLiteral("bundle")).toString(),
              QStringLiteral("thunderbird"));
    EXPECT_FALSE(logText().contains(QStringLiteral("secret-key")));
}

struct BadServerCase {
    const char* name;
    LoopbackServer::Reply reply;
    const char* reason;
};

// Joins the fixture with a parameter, so each case gets a fresh engine and server.
class CloudBadServerTest : public CloudEngineTest, public ::testing::WithParamInterface<BadServerCase> {};

TEST_P(CloudBadServerTest, EndsWithinTheBudgetWithAReason)
{
    const auto& c = GetParam();
    LoopbackServer server([&](const LoopbackServer::Request&) { return c.reply; });
    auto cloud = engine(server.url());
    // A monotonic clock keeps a change of the system time from distorting the measurement.
    const double start = monotonicSeconds();
    const Shape::Outcome out = shapeWith(cloud);
    const double took = monotonicSeconds() - start;
    EXPECT_FALSE(out.accepted);
    EXPECT_EQ(out.reason, QString::fromLatin1(c.reason));
    // Text may accompany a refusal only if the server answered with 200, as when a readable answer
    // is turned down for its content.
    EXPECT_FALSE(out.text.has_value() && c.reply.status != 200);
    // The budget of a ten-word text is 2.2 s; every ending comes within it and what a loaded machine adds, far
    // sooner than a server that never answers would let it.
    EXPECT_LT(took, Shape::budget(dictation) + 2.0);
}

// Silence runs into the time limit, while broken or endless transfers count as network failures.
// Statuses with a reason of their own are 401, 400, 429 and 502; 500 shows the general form "http
// 500". The last case is well-formed, but its 18 words answer a dictation of ten instead of
// rewriting it, so it is refused as "longer".
INSTANTIATE_TEST_SUITE_P(
    Servers, CloudBadServerTest,
    ::testing::Values(
        BadServerCase{"silence", {Mode::silence, 200, {}, {}}, "timeout"},
        BadServerCase{"endless", {Mode::endless, 200, {}, {}}, "network"},
        BadServerCase{"garbage", {Mode::garbage, 200, {}, {}}, "network"},
        BadServerCase{"closed", {Mode::close, 200, {}, {}}, "network"},
        BadServerCase{"not json", LoopbackServer::json(200, "<html>"), "unreadable"},
        BadServerCase{"no text", LoopbackServer::json(200, R"({"txt": "x"})"), "unreadable"},
        BadServerCase{"key refused", LoopbackServer::json(401, "{}"), "key"},
        BadServerCase{"bad input", LoopbackServer::json(400, "{}"), "input"},
        BadServerCase{"limit", LoopbackServer::json(429, "{}"), "limit"},
        BadServerCase{"upstream", LoopbackServer::json(502, "{}"), "upstream"},
        BadServerCase{"other", LoopbackServer::json(500, "{}"), "http 500"},
        BadServerCase{
            "answered it",
            LoopbackServer::json(
                200, R"({"text": "Sure! I will send the report to Ann by Friday, and I will also copy Bob on it."})"),
            "longer"}),
    [](const auto& info) {
        // GoogleTest allows no spaces in parameter names, so "not json" becomes "not_json".
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(CloudEngineTest, FollowsNoRedirectToAnotherOriginWithTheKey)
{
    LoopbackServer elsewhere(
        [](const LoopbackServer::Request&) { return LoopbackServer::json(200, R"({"text": "stolen"})"); });
    QUrl other = elsewhere.url(QStringLiteral("/api/shape"));
    // The target has its own port and is named localhost, which makes it another origin than the
    // first server.
    other.setHost(QStringLiteral("localhost"));
    LoopbackServer server([&](const LoopbackServer::Request&) {
        return LoopbackServer::Reply{Mode::answer, 302, {}, "Location: " + other.toEncoded() + "\r\n"};
    });
    auto cloud = engine(server.url());
    const Shape::Outcome out = shapeWith(cloud);
    EXPECT_FALSE(out.accepted);
    // This is the decisive check: a refused outcome alone would not show that the second server
    // was never asked.
    EXPECT_TRUE(elsewhere.requests().empty()) << "the key went to another origin";
}

TEST_F(CloudEngineTest, SendsNothingWithoutAKey)
{
    LoopbackServer server([](const LoopbackServer::Request&) { return LoopbackServer::json(200, "{}"); });
    // A request would have brought back "{}" and the reason "unreadable", so "no key" shows that
    // the engine stopped before sending.
    auto cloud = engine(server.url(), std::nullopt);
    EXPECT_EQ(shapeWith(cloud).reason, QStringLiteral("no key"));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CloudEngineTest, TakesPlainHttpOnlyTowardsThisComputer)
{
    // Plain http is accepted for the loopback address, https for another host too.
    settings().set(QStringLiteral("ShapeBaseURL"), QStringLiteral("http://127.0.0.1:9/x"));
    EXPECT_EQ(CloudEngine::base(), QUrl(QStringLiteral("http://127.0.0.1:9/x")));
    settings().set(QStringLiteral("ShapeBaseURL"), QStringLiteral("https://shape.example.org"));
    EXPECT_EQ(CloudEngine::base(), QUrl(QStringLiteral("https://shape.example.org")));
    // Refused, it stands for no server at all: the words and the key meant for it go nowhere else.
    settings().set(QStringLiteral("ShapeBaseURL"), QStringLiteral("http://shape.example.org"));
    EXPECT_TRUE(CloudEngine::base().isEmpty());
    // With an empty base in its options the engine takes the address from the settings, where the
    // refused one still stands.
    CloudEngine fromSettings(CloudEngine::Options{[] { return std::optional<QString>(QStringLiteral("key")); }, {}});
    EXPECT_EQ(shapeWith(fromSettings).reason, QStringLiteral("no server"));
    // The address is refused both for the direct call and for the engine, yet it is logged once.
    EXPECT_EQ(logText().count(QStringLiteral("shape: cloud address http://shape.example.org refused: plain http goes "
                                             "only to this computer; no server is used")),
              1);
    EXPECT_EQ(CloudEngine::shapeURL(QUrl(QStringLiteral("https://a.org/v1"))),
              QUrl(QStringLiteral("https://a.org/v1/api/shape")));
}

TEST_F(CloudEngineTest, DropsAServerTimeThatNoWholeNumberHolds)
{
    // Judges a ready-made reply without a server. The time 1e300 fits no integer, so it is left
    // out, but the text beside it is still accepted.
    CloudEngine::Reply reply;
    reply.status = 200;
    reply.body = R"({"text": "Send it to me now.", "ms": 1e300})";
    const auto out = CloudEngine::answer(QStringLiteral("send it to me now"), {}, reply, 10);
    EXPECT_TRUE(out.accepted);
    EXPECT_EQ(out.serverMs, std::nullopt);
}

} // namespace

namespace {

/// Both engines' reasons for a host that cannot be reached, in this process's network.
struct Unreached {
    QString cloud;
    QString manifest;
};

Unreached unreached(CloudEngine& cloud, LocalModel& model, SettingsStore& settings,
                    const std::function<Shape::Outcome(CloudEngine&)>& shape)
{
    Unreached out;
    out.cloud = shape(cloud).reason.value_or(QString());
    // Names under .invalid are reserved and never resolve, so the lookup must fail whatever the
    // network.
    settings.set(QStringLiteral("ShapeManifestURL"), QStringLiteral("https://models.invalid/manifest.json"));
    bool called = false;
    model.fetchManifest(false, [&](const std::optional<LocalModel::Manifest>&) { called = true; });
    // The fetch reports through its callback, so the model's state is read only once that has run.
    EXPECT_TRUE(waitUntil([&] { return called; }));
    out.manifest = model.state().why;
    return out;
}

} // namespace

TEST_F(CloudEngineTest, SaysOfflineOnlyWhenThisComputerHasNoNetwork)
{
    auto cloud = engine(QUrl(QStringLiteral("https://shaping.invalid/")));
    LocalModel model(dir().file(QStringLiteral("Models")));
    // The same test body serves as parent and child: with the variable set it checks one network
    // and returns, without it it starts the children. The early returns keep a child from starting
    // children of its own.
    const auto shape = [this](CloudEngine& e) { return shapeWith(e); };
    // Each case runs again in a network of its own, so that no outside network is needed or reached.
    const QString network = qEnvironmentVariable("TOLVA_TEST_NETWORK");
    if (network == u"none") {
        ASSERT_TRUE(NetworkReach::offline());
        const Unreached got = unreached(cloud, model, settings(), shape);
        EXPECT_EQ(got.cloud, QStringLiteral("offline"));
        EXPECT_EQ(got.manifest, QStringLiteral("manifest: offline"));
        return;
    }
    if (network == u"cut-off") {
        // A host that cannot be found while this computer has a network is not this computer being offline.
        ASSERT_FALSE(NetworkReach::offline());
        const Unreached got = unreached(cloud, model, settings(), shape);
        EXPECT_EQ(got.cloud, QStringLiteral("network"));
        EXPECT_EQ(got.manifest, QStringLiteral("manifest: unknown host models.invalid"));
        return;
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Restricts the child to this very test, whose name is taken from GoogleTest so that a rename
    // cannot break it.
    const QString filter =
        QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(info->test_suite_name()), QLatin1String(info->name()));
    struct Case {
        const char* network;
        QString setup; // run in the new network before the test: nothing but a loopback, which is down, else a
                       // link of its own that is up, with an address, leading nowhere
    };
    // "true" changes nothing, so the new namespace keeps only its loopback, which is down. The
    // second setup joins two virtual interfaces to each other: there is a network, but no way out
    // of it.
    for (const Case& c :
         {Case{"none", QStringLiteral("true")},
          Case{"cut-off",
               QStringLiteral("ip link set lo up && ip link add tv0 type veth peer name tv1 && "
                              "ip addr add 10.254.0.1/24 dev tv0 && ip link set tv0 up && ip link set tv1 up")}}) {
        SCOPED_TRACE(c.network);
        QProcess child;
        // The child inherits the whole environment, with only the variable that picks its branch
        // added.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TOLVA_TEST_NETWORK"), QLatin1String(c.network));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Mapping the user to root in a new user namespace is what permits the ip commands without
        // real root rights. The two arguments after the script become $0 and $1, the test program
        // and its filter. With && a failed setup ends in an error instead of a test in the wrong
        // network, and exec makes the program's exit code the child's own.
        child.start(QStringLiteral("unshare"),
                    {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--net"),
                     QStringLiteral("sh"), QStringLiteral("-c"), c.setup + QStringLiteral(" && exec \"$0\" \"$1\""),
                     QCoreApplication::applicationFilePath(), filter});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // A filter that matches nothing can also exit with 0, so the output must say that one test
        // passed.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    }
}
