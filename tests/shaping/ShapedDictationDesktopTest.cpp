// A dictation shaped by the cloud service in the running program: the key held while a person talks, and the
// shaped words in the editor when the service answers, the cleaned words when it stalls.
#include "LoopbackServer.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/Paths.h"
#include "shaping/Shape.h"
#include "shaping/ShapeKey.h"
#include "support/DesktopApp.h"
#include "support/Dictating.h"
#include "support/LogText.h"
#include "support/Person.h"
#include "support/Speaking.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>

#include <csignal>

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::test;
using namespace std::chrono_literals;

namespace {

const QString spoken = QStringLiteral("The quick brown fox jumps over the lazy dog.");
const QString shaped = QStringLiteral("A quick brown fox jumped over lazy dogs.");
const QString accessKey = QStringLiteral("sk-shaping-desktop-7f3a");

class ShapedDictationDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(onTestDesktop()) << "run this test through scripts/desktop";
        ASSERT_TRUE(run(QStringLiteral("espeak-ng"),
                        {QStringLiteral("-s"), QStringLiteral("140"), QStringLiteral("-w"), m_speech, spoken}));
        // The key in its file, as where no Secret Service keeps it: storing it in a fresh keyring would ask the
        // person for the keyring's password, in a dialog that takes the focus from the editor.
        ASSERT_TRUE(Files::makeFolder(Paths::parent(ShapeKey::fallbackFile()), 0700));
        ASSERT_TRUE(Files::writeAtomically(ShapeKey::fallbackFile(), accessKey.toUtf8(), 0600));
    }
    /// The program, set to shape with the service at `server`, and the editor in front of it.
    void startWith(const LoopbackServer& server)
    {
        QJsonObject settings = Json::readObject(Paths::settingsFile()).value_or(QJsonObject{});
        settings.insert(QStringLiteral("shapeModel"), QStringLiteral("cloud"));
        settings.insert(QStringLiteral("ShapeBaseURL"), server.url().toString());
        ASSERT_TRUE(Files::makeFolder(Paths::parent(Paths::settingsFile()), 0700));
        ASSERT_TRUE(Files::writeAtomically(Paths::settingsFile(), *Json::write(settings, Json::Form::pretty), 0600));
        // The log starts with this launch: the lines of the test before would meet this one's waits before its
        // program is ready, and the key would be pressed before the program listens for it.
        if (QFile::exists(Paths::logFile())) {
            ASSERT_TRUE(Files::remove(Paths::logFile()));
        }
        app.start();
        ASSERT_TRUE(app.waitForLog(QStringLiteral("hold-key: Right Ctrl, hold to capture Right Ctrl"), 1, 60s))
            << app.log().toStdString();
        m_editor.emplace(m_dir.file(QStringLiteral("note.txt")));
        ASSERT_TRUE(m_editor->focused()) << "Mousepad never took the focus";
    }

    /// A person holds the key, says the sentence and lets go.
    void dictate()
    {
        Person person;
        person.pressHoldKey();
        ASSERT_TRUE(app.waitForLog(QStringLiteral("dictation: first sample"))) << app.log().toStdString();
        ASSERT_TRUE(say(m_speech));
        person.releaseHoldKey();
        const QRegularExpression shapedLine(QStringLiteral("shape: cloud \\S+ .*, \\S+\\.tolva"));
        ASSERT_TRUE(waitUntil([&] { return app.log().contains(shapedLine); }, 90s)) << app.log().toStdString();
        // The editor is saved with Ctrl+S only once the take has ended: until then the draw key is Tolva's, and
        // the S alone would be typed where the words are about to land.
        ASSERT_TRUE(waitUntil([&] { return TakeLines::ended(app.log()) > 0; }, 60s)) << app.log().toStdString();
    }

    /// Waits until the editor, saved, holds `expected` word for word.
    [[nodiscard]] bool editorHolds(const QString& expected, QStringList& saved)
    {
        const bool held = waitUntil(
            [&] {
                saved = m_editor->saved();
                return saved == words(expected);
            },
            30s);
        if (!held)
            screenshot(QStringLiteral("shaped-editor"));
        return held;
    }

    /// The record of the shaping of the latest capture.
    [[nodiscard]] QJsonObject shapeRecord() const
    {
        const QString library = Paths::join(QDir::homePath(), QStringLiteral("Documents/Tolva"));
        const QStringList captures = QDir(library).entryList({QStringLiteral("*.tolva")}, QDir::Dirs, QDir::Name);
        if (captures.isEmpty())
            return {};
        return Json::readObject(Paths::join(Paths::join(library, captures.last()), QStringLiteral("shape.json")))
            .value_or(QJsonObject{});
    }

    /// The shaping requests the service received.
    [[nodiscard]] static std::vector<LoopbackServer::Request> posts(const LoopbackServer& server)
    {
        std::vector<LoopbackServer::Request> found;
        for (const LoopbackServer::Request& request : server.requests())
            if (request.method == "POST" && request.path == "/api/shape")
                found.push_back(request);
        return found;
    }

    DesktopApp app;

private:
    TempDir m_dir;
    const Path m_speech = m_dir.file(QStringLiteral("speech.wav"));
    std::optional<Editor> m_editor;
};

TEST_F(ShapedDictationDesktop, PastesTheShapedWordsWhenTheServiceAnswers)
{
    LoopbackServer server([](const LoopbackServer::Request&) {
        return LoopbackServer::json(200, R"({"text": " A quick brown fox jumped over lazy dogs.\n", "model": "t1"})");
    });
    startWith(server);
    dictate();

    QStringList saved;
    EXPECT_TRUE(editorHolds(shaped, saved)) << saved.join(u' ').toStdString() << "\n" << app.log().toStdString();
    const std::vector<LoopbackServer::Request> asked = posts(server);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked.front().headers.contains("Authorization: Bearer " + accessKey.toUtf8()));
    const auto body = Json::parseObject(asked.front().body);
    ASSERT_TRUE(body);
    EXPECT_EQ(words(Json::string(*body, QLatin1StringView("text")).value_or(QString())), words(spoken));

    const QJsonObject record = shapeRecord();
    EXPECT_EQ(record.value(QStringLiteral("accepted")), true);
    EXPECT_EQ(record.value(QStringLiteral("text")).toString(), shaped);
    EXPECT_EQ(record.value(QStringLiteral("model")).toString(), QStringLiteral("t1"));
    EXPECT_FALSE(app.log().contains(accessKey));
    EXPECT_EQ(app.stop(SIGTERM, 40s), 0) << app.log().toStdString();
}

TEST_F(ShapedDictationDesktop, PastesTheCleanedWordsWithinTheBudgetWhenTheServiceStalls)
{
    LoopbackServer server([](const LoopbackServer::Request&) {
        return LoopbackServer::Reply{LoopbackServer::Mode::silence, 200, {}, {}};
    });
    startWith(server);
    dictate();

    QStringList saved;
    EXPECT_TRUE(editorHolds(spoken, saved)) << saved.join(u' ').toStdString() << "\n" << app.log().toStdString();
    EXPECT_EQ(posts(server).size(), 1u) << "the service was never asked, so nothing stalled";
    const QJsonObject record = shapeRecord();
    EXPECT_EQ(record.value(QStringLiteral("accepted")), false);
    EXPECT_EQ(record.value(QStringLiteral("reason")).toString(), QStringLiteral("timeout"));
    // The stall costs the budget of the words, not the network's own time-out; a busy machine may fire the
    // deadline late.
    EXPECT_LE(record.value(QStringLiteral("ms")).toInteger(), std::llround(Shape::budget(spoken) * 1000) + 3000);
    EXPECT_EQ(app.stop(SIGTERM, 40s), 0) << app.log().toStdString();
}

} // namespace
