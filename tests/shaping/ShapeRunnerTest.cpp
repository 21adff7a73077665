#include "shaping/ShapeRunner.h"
#include "FakeHelper.h"
#include "ShapingFixture.h"
#include "base/AppInfo.h"
#include "base/Clock.h"
#include "shaping/Shape.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <cstdlib>

using namespace tolva;
using namespace tolva::test;

namespace {

/// An engine over a runner of the test's own, so the standard outcome can be raced against a scripted helper.
class RunnerEngine : public ShapeEngine {
public:
    explicit RunnerEngine(ShapeRunner& runner) : m_runner(runner) {}
    QString name() const override { return QStringLiteral("local"); }
    Task<std::optional<QString>> shape(const QString& text, const ShapeOptions& options,
                                       const std::optional<AppTarget>&, const QStringList& names,
                                       const std::optional<QString>&, double timeout,
                                       const CancelToken& cancel) override
    {
        return m_runner.shape(options.localPrompt(std::nullopt, names), text, timeout, cancel);
    }

private:
    ShapeRunner& m_runner;
};

class ShapeRunnerTest : public ShapingFixture {
protected:
    void SetUp() override
    {
        ShapingFixture::SetUp();
        m_model = dir().makeFolder(QStringLiteral("lumo-1-mini-3"));
        dir().write(QStringLiteral("pressure"),
                    "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n");
    }
    void TearDown() override
    {
        m_runner.reset();
        unsetenv("TOLVA_FAKE_HELPER");
        ShapingFixture::TearDown();
    }

    ShapeRunner& runner(const char* mode, Path helper = {})
    {
        setenv("TOLVA_FAKE_HELPER", mode, 1);
        ShapeRunner::Options options;
        options.helper = helper.isEmpty() ? writeFakeHelper(dir()) : helper;
        options.wanted = [this] { return m_wanted; };
        options.pressureFile = dir().file(QStringLiteral("pressure"));
        options.pressureSeconds = 0.05;
        m_runner = std::make_unique<ShapeRunner>(options);
        m_wanted = m_model;
        m_runner->sync();
        return *m_runner;
    }

    std::optional<QString> shape(ShapeRunner& r, const QString& text, double timeout = 5)
    {
        return await(r.shape(QStringLiteral("Shape this dictation."), text, timeout));
    }

    Path m_model;
    std::optional<Path> m_wanted;
    std::unique_ptr<ShapeRunner> m_runner;
};

TEST_F(ShapeRunnerTest, StartsTheHelperAndHandsBackItsTextAsWritten)
{
    ShapeRunner& r = runner("");
    r.sync();
    ASSERT_TRUE(waitUntil([&] { return logText().contains(QStringLiteral("ready,")); }));
    EXPECT_EQ(shape(r, QStringLiteral("line one\nline two")), QStringLiteral("  LINE ONE\nLINE TWO "));
    EXPECT_TRUE(logText().contains(QStringLiteral("shape: lumo-1-mini starting from lumo-1-mini-3")));
    EXPECT_TRUE(logText().contains(QStringLiteral("shape: lumo-1-mini ready, lumo-1-mini-3, load 12 ms, warm 3 ms, ")));
    r.sync(); // the same folder: nothing happens
    m_wanted.reset();
    r.sync();
    ASSERT_TRUE(waitUntil([&] { return !r.isRunning(); }));
    EXPECT_TRUE(logText().contains(QStringLiteral("shape: lumo-1-mini stopped (not picked)")));
    EXPECT_EQ(logText().count(QStringLiteral("starting from")), 1);
    EXPECT_EQ(shape(r, QStringLiteral("anything")), std::nullopt);
}

TEST_F(ShapeRunnerTest, ARequestToAHelperThatNeverLoadsEndsAtItsTimeout)
{
    for (const std::string mode : {"silent", "noload", "endless"}) {
        ShapeRunner& r = runner(mode.c_str());
        const double start = monotonicSeconds();
        EXPECT_EQ(shape(r, QStringLiteral("hello there"), 0.3), std::nullopt) << mode;
        const double took = monotonicSeconds() - start;
        EXPECT_GE(took, 0.29) << mode;
        EXPECT_LT(took, 5.0) << mode;
        // The request ends at its timeout whether or not the helper has said anything yet; a helper that
        // cannot load says so when it gets that far, which on a slow machine is after the timeout.
        if (mode == "noload") {
            EXPECT_TRUE(waitUntil(
                [&] { return logText().contains(QStringLiteral("shape: lumo-1-mini did not load lumo-1-mini-3")); }));
        }
    }
}

TEST_F(ShapeRunnerTest, SkipsLinesOutsideTheProtocol)
{
    ShapeRunner& r = runner("garbage");
    EXPECT_EQ(shape(r, QStringLiteral("fine")), QStringLiteral("  FINE "));
}

TEST_F(ShapeRunnerTest, LogsTheLettersOfAnError)
{
    ShapeRunner& r = runner("error");
    EXPECT_EQ(shape(r, QStringLiteral("fine")), std::nullopt);
    EXPECT_TRUE(logText().contains(QStringLiteral("shape: lumo-1-mini error badthinghappenedhere\n")))
        << logText().toStdString();
}

TEST_F(ShapeRunnerTest, ACrashEndsTheRequestAtOnceAndRestartsAtMostOnceAMinute)
{
    ShapeRunner& r = runner("crash");
    const double start = monotonicSeconds();
    EXPECT_EQ(shape(r, QStringLiteral("first"), 10), std::nullopt);
    EXPECT_LT(monotonicSeconds() - start, 8.0);
    // How long the helper lived is the machine's business: a loaded one takes a while to start it at all.
    const QRegularExpression exited(QStringLiteral(
        R"(shape: lumo-1-mini exited \(status 3, after \d+ s\); started again when next needed, at most once a minute)"));
    EXPECT_TRUE(waitUntil([&] { return logText().contains(exited); }));
    // The first restart comes at the next need; the crash after it holds the helper back.
    EXPECT_EQ(shape(r, QStringLiteral("second"), 10), std::nullopt);
    EXPECT_EQ(logText().count(QStringLiteral("restarting")), 1);
    const double third = monotonicSeconds();
    EXPECT_EQ(shape(r, QStringLiteral("third"), 10), std::nullopt);
    EXPECT_LT(monotonicSeconds() - third, 5.0);
    EXPECT_EQ(logText().count(QStringLiteral("starting from")), 2);
}

TEST_F(ShapeRunnerTest, GivesWayUnderMemoryPressureUntilATakeNeedsIt)
{
    ShapeRunner& r = runner("");
    r.sync();
    ASSERT_TRUE(waitUntil([&] { return r.isRunning(); }));
    dir().write(QStringLiteral("pressure"),
                "some avg10=42.00 avg60=1.00 avg300=0.00 total=9\nfull avg10=0.50 avg60=0.00 avg300=0.00 total=1\n");
    ASSERT_TRUE(waitUntil([&] { return !r.isRunning(); }));
    EXPECT_TRUE(logText().contains(QStringLiteral("shape: lumo-1-mini stopped (memory pressure, warning)")));
    dir().write(QStringLiteral("pressure"),
                "some avg10=0.00 avg60=0.00 avg300=0.00 total=9\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=1\n");
    r.sync(false);
    EXPECT_EQ(shape(r, QStringLiteral("held")), std::nullopt);
    EXPECT_FALSE(r.isRunning());
    r.prewarm(m_model);
    EXPECT_EQ(shape(r, QStringLiteral("warm")), QStringLiteral("  WARM "));
}

TEST_F(ShapeRunnerTest, StopsForQuitAndWaits)
{
    ShapeRunner& r = runner("");
    r.stopForQuit(); // no helper: nothing to do
    r.sync();
    ASSERT_TRUE(waitUntil([&] { return r.isRunning(); }));
    r.stopForQuit();
    EXPECT_FALSE(r.isRunning());
    EXPECT_TRUE(logText().contains(QStringLiteral("shape: lumo-1-mini stopped (quit)")));
}

TEST_F(ShapeRunnerTest, TheCleanedWordsComeWithinTheBudgetWhateverTheHelperDoes)
{
    const QString text = QStringLiteral("please move the meeting to thursday afternoon");
    for (const char* mode : {"silent", "endless", "crash", "garbage", "error"}) {
        ShapeRunner& r = runner(mode);
        RunnerEngine engine(r);
        const double start = monotonicSeconds();
        const Shape::Outcome out =
            await(engine.outcome(text, std::nullopt, ShapeOptions{true, false, false}, std::nullopt));
        EXPECT_LT(monotonicSeconds() - start, Shape::budget(text) + 2.0) << mode;
        if (std::string(mode) == "garbage") {
            // The lines outside the protocol are passed over and the answer after them is used.
            EXPECT_TRUE(out.accepted) << mode;
            EXPECT_EQ(out.text, text.toUpper());
        } else {
            EXPECT_FALSE(out.accepted) << mode;
            EXPECT_TRUE(out.reason == QStringLiteral("timeout") || out.reason == QStringLiteral("no answer")) << mode;
        }
    }
}

TEST_F(ShapeRunnerTest, ARequestWhoseCallerGaveUpEndsAtOnceAndIsNeverSent)
{
    // The helper is still loading: the request waits to be sent once it is ready.
    const Path heard = dir().file(QStringLiteral("heard"));
    setenv("TOLVA_FAKE_HELPER_HEARD", heard.toLocal8Bit().constData(), 1);
    ShapeRunner& r = runner("late");
    const bool running = waitUntil([&] { return r.isRunning(); });
    unsetenv("TOLVA_FAKE_HELPER_HEARD");
    ASSERT_TRUE(running);
    CancelToken cancel;
    const double start = monotonicSeconds();
    const Task<std::optional<QString>> answer =
        r.shape(QStringLiteral("Shape this dictation."), QStringLiteral("lost the race"), 30, cancel);
    // The caller gives up a little later, once the request waits for the helper.
    QTimer::singleShot(300, [cancel] { cancel.cancel(); });
    EXPECT_EQ(await(answer, std::chrono::seconds(5)), std::nullopt);
    EXPECT_LT(monotonicSeconds() - start, 5.0) << "it waited for its own time-out";
    // Once the helper is ready, what is asked after is sent; what was given up before is not.
    EXPECT_EQ(shape(r, QStringLiteral("asked after"), 10), QStringLiteral("  ASKED AFTER "));
    QFile file(heard);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("asked after\n"));
    // A lost race is no event worth a line.
    EXPECT_FALSE(logText().contains(QStringLiteral(" cancelled")));
}

TEST_F(ShapeRunnerTest, TheRealHelperShapesWithTheTestModel)
{
    // The small test model that scripts/deps/shape-test-model.sh prepares; it is for tests only.
    const Path gguf = QStringLiteral(TOLVA_DEPS_DIR "/shape-test-model/model.gguf");
    ASSERT_TRUE(QFile::exists(gguf)) << "run scripts/install-deps to prepare the test model";
    // The helper loads only the file that the folder's manifest names.
    const Path model = dir().makeFolder(QStringLiteral("test-model"));
    ASSERT_TRUE(QFile::link(gguf, model + QStringLiteral("/model.gguf")));
    dir().write(QStringLiteral("test-model/manifest.json"),
                QStringLiteral(R"({"files":[{"path":"model.gguf","bytes":%1}]})").arg(QFileInfo(gguf).size()).toUtf8());
    const Path helper = AppInfo::helperPath(QStringLiteral("tolva-shape"));
    ASSERT_TRUE(QFile::exists(helper)) << "build tolva-shape first";
    m_model = model;
    ShapeRunner& r = runner("", helper);
    r.sync();
    // Generous times: this proves the helper answers, not how fast (bench/shaping measures that), and a loaded
    // machine running several test binaries at once slows the model a great deal.
    ASSERT_TRUE(waitUntil([&] { return logText().contains(QStringLiteral("ready,")); }, std::chrono::seconds(300)));
    const auto answer = await(r.shape(QStringLiteral("Shape this dictation."),
                                      QStringLiteral("um so can you remind me to buy milk tomorrow"), 480),
                              std::chrono::seconds(500));
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->trimmed().isEmpty());
}

} // namespace
