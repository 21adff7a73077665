/*
 * Runs one shaping request from plan to outcome against a local model that cannot answer, and
 * checks that the caller still gets a refusal in time. The fixture points the data folder, the
 * settings and the log at a temporary folder, then installs a model there whose manifest matches
 * its file. The test takes a plan, warms the helper up, feeds a stream and awaits its outcome. The
 * log is how it sees that the helper is starting.
 */
#include "app/ShapingShaper.h"

#include "base/Clock.h"
#include "base/Files.h"
#include "base/Log.h"
#include "platform/Desktop.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"
#include "shaping/LocalModel.h"
#include "shaping/ShapeRunner.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::test;
using namespace std::chrono_literals;

namespace {

// A desktop with one fixed front window that stays in front. The test hands the same 4242 to
// `shaper.stream`.
class FrontDesktop final : public Desktop {
public:
    bool available() override { return true; }
    std::optional<FrontWindow> frontWindow() override
    {
        return FrontWindow{7, 4242, QStringLiteral("Mousepad"), QStringLiteral("mousepad"), QStringLiteral("Mousepad")};
    }
    uint64_t activations() override { return 0; }
    bool otherAppActivatedSince(uint64_t, int32_t) override { return false; }
    void setActivationHandler(std::function<void(const FrontWindow&)>) override {}
};

/// A local model installed in a store of the test's own, whose file the helper cannot load: every request to it
/// goes unanswered, so each outcome is decided by the budget.
class ShapingShaperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before `standardRoot` is asked for below, so that the model goes under the test's
        // own folder.
        qputenv("XDG_DATA_HOME", m_dir.file(QStringLiteral("data")).toUtf8());
        m_store = std::make_unique<SettingsStore>(m_dir.file(QStringLiteral("settings.json")));
        SettingsStore::overrideStandard(m_store.get());
        Log::setPath(m_dir.file(QStringLiteral("test.log")));

        const QByteArray weights("not a model");
        const Path folder = Paths::join(LocalModel::standardRoot(), QStringLiteral("lumo-1-mini-test"));
        ASSERT_TRUE(Files::makeFolder(folder));
        ASSERT_TRUE(Files::writeAtomically(Paths::join(folder, QStringLiteral("model.gguf")), weights));
        // Size and hash are taken from the bytes just written, 11 for this text, so the manifest
        // agrees with the file and `isReady` can hold below although the content is no model.
        const QByteArray manifest =
            R"({"name":"lumo-1-mini","version":"test","files":[{"path":"model.gguf","url":"https://m.example.org/m",)"
            R"("bytes":)" +
            QByteArray::number(weights.size()) + R"(,"sha256":")" +
            QCryptographicHash::hash(weights, QCryptographicHash::Sha256).toHex() + R"("}]})";
        ASSERT_TRUE(Files::writeAtomically(Paths::join(folder, QStringLiteral("manifest.json")), manifest));
        Settings::setShapeModel(ShapeModel::local);
        m_store->set(QStringLiteral("shapeLocalModel"), QStringLiteral("lumo-1-mini-test"));
        ASSERT_TRUE(ShapeRunner::canRun()) << "build tolva-shape first";
        ASSERT_TRUE(LocalModel::shared().isReady());
    }
    void TearDown() override
    {
        // Stopped while the store and the folder still exist: both are members and go after this.
        ShapeRunner::shared().stopForQuit();
        SettingsStore::overrideStandard(nullptr);
    }

    [[nodiscard]] QString logText() const
    {
        // Lines still held back by the log would be missing from the file that is read next.
        Log::flush();
        return QString::fromUtf8(m_dir.read(QStringLiteral("test.log")));
    }

    FrontDesktop desktop;

private:
    TempDir m_dir;
    std::unique_ptr<SettingsStore> m_store;
};

TEST_F(ShapingShaperTest, ATakeOfTheLocalModelIsShapedThroughItsStreamWithinTheBudget)
{
    ShapingShaper shaper(desktop, {});
    const std::optional<ShapingPlan> plan = shaper.plan();
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->isLocal());
    EXPECT_TRUE(plan->options.cleanup);

    // Warming up starts the helper on the installed model before the first request.
    shaper.prewarm(*plan);
    EXPECT_TRUE(waitUntil(
        [&] { return logText().contains(QStringLiteral("shape: lumo-1-mini starting from lumo-1-mini-test")); }, 20s))
        << logText().toStdString();

    const std::shared_ptr<ShapingStream> stream = shaper.stream(plan, 4242);
    ASSERT_TRUE(stream);
    const QString text = QStringLiteral("Please send the quarterly report to Ann by Friday.");
    // The stream hears the same text that `outcome` is asked about below, and is ended before
    // that.
    stream->heard(text, QStringLiteral("en_US"));
    stream->end();

    const double start = monotonicSeconds();
    const ShapingOutcome outcome =
        Shape::await(stream->outcome(text, QStringLiteral("en_US"), *plan, std::nullopt), text, start);
    const double took = monotonicSeconds() - start;
    EXPECT_FALSE(outcome.accepted);
    EXPECT_TRUE(outcome.reason == QStringLiteral("timeout") || outcome.reason == QStringLiteral("no answer"))
        << outcome.logLine().toStdString();
    // The note says the stream decided, whether the chunk was still on its way or never sent.
    EXPECT_TRUE(outcome.logLine().contains(QStringLiteral("stream 0 of 1 chunk ready")))
        << outcome.logLine().toStdString();
    // Three seconds of slack over the text's budget let a slow machine pass, but not a wait that
    // ignores the budget.
    EXPECT_LT(took, Shape::budget(text) + 3.0);
}

} // namespace
