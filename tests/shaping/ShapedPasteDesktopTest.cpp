// A dictation shaped by the cloud engine and pasted into a real editor: the shaped text when the service answers
// in time, the cleaned one when it stalls.

#include "LoopbackServer.h"
#include "ShapingFixture.h"
#include "base/Clock.h"
#include "insertion/FieldTarget.h"
#include "insertion/Insert.h"
#include "insertion/TreeWake.h"
#include "linux/atspi/AtspiAccessibility.h"
#include "linux/clipboard/X11Clipboard.h"
#include "linux/x11/X11Desktop.h"
#include "linux/xtest/XTestKeystrokes.h"
#include "shaping/CloudEngine.h"
#include "support/DesktopApp.h"
#include "support/Person.h"

using namespace tolva;
using namespace tolva::test;
using namespace std::chrono_literals;

namespace {

// The two texts differ at both ends, "so please" against "Please" and a closing full stop, and
// neither contains the other. A case-sensitive search of the field therefore tells which one was
// pasted.
const QString cleaned = QStringLiteral("so please send the quarterly report to ann by friday");
const QString shaped = QStringLiteral("Please send the quarterly report to Ann by Friday.");

class ShapedPasteDesktop : public ShapingFixture {
protected:
    void SetUp() override
    {
        // Runs first, so the test's own settings store and log are in place before anything else
        // is checked.
        ShapingFixture::SetUp();
        ASSERT_TRUE(onTestDesktop()) << "run this test through scripts/desktop";
        ASSERT_TRUE(accessibility.available());
    }
    void TearDown() override
    {
        // The editor goes while the folder holding its note and the settings override still exist.
        m_editor.reset();
        ShapingFixture::TearDown();
    }

    /// Mousepad on a fresh file, in front, and the snapshot of its focused text.
    std::optional<FieldTarget> openEditor()
    {
        m_editor.emplace(QStringLiteral("mousepad"), QStringList{dir().file(QStringLiteral("note.txt"))}, dir().path());
        // Stays empty if no attempt succeeds within 30 seconds, so the wait's own result can be
        // dropped.
        std::optional<FieldTarget> found;
        (void)waitUntil(
            [&] {
                (void)xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                               QStringLiteral("mousepad"), QStringLiteral("windowactivate"), QStringLiteral("--sync")});
                // Each attempt activates the window again and takes a new snapshot, because the
                // window may appear before its text element can be read.
                auto snapshot = FieldTarget::snapshot(services());
                // The order matters: the role is read only once the snapshot is known to be a
                // target that has an element.
                if (auto* target = std::get_if<FieldTarget>(&snapshot);
                    target && target->element && target->element->role == u"text")
                    found = *target;
                return found.has_value();
            },
            30s);
        return found;
    }

    /// Shapes the dictation against `server` and pastes what the outcome allows, as the finalizer does.
    Shape::Outcome shapeAndPaste(LoopbackServer& server, const FieldTarget& target)
    {
        CloudEngine engine(
            CloudEngine::Options{[] { return std::optional<QString>(QStringLiteral("key")); }, server.url()});
        // `await` keeps the event loop running, so the reply or the deadline can be handled in
        // this thread.
        const Shape::Outcome out =
            await(engine.outcome(cleaned, QStringLiteral("en_US"), ShapeOptions{true, false, false}, std::nullopt));
        const QString text = out.accepted && out.text ? *out.text : cleaned;
        Insert insert(services());
        // These checks are EXPECT, since ASSERT cannot leave a function that returns a value.
        // Delivery uses the target the decision gives back, not the one passed in.
        const auto decided = insert.decideNow(text, target, PasteRefusal::noTarget, false, true);
        EXPECT_TRUE(decided.decision.isPaste()) << decided.decision.reason().toStdString();
        const auto delivered = insert.deliverNow(text, decided.target, {});
        EXPECT_EQ(delivered.outcome, Insert::Outcome::sent) << delivered.reason().toStdString();
        return out;
    }

    bool fieldShows(const FieldTarget& target, const QString& text)
    {
        // Reads the field itself, as `sent` alone does not show that the words landed. A failed
        // reading counts as empty text and is tried again.
        return waitUntil([&] { return accessibility.text(target.element->ref).value_or(QString()).contains(text); },
                         10s);
    }

    InsertionServices services() { return {&desktop, &accessibility, &clipboard, &keystrokes, &wake}; }

    X11Desktop desktop;
    AtspiAccessibility accessibility;
    X11Clipboard clipboard;
    XTestKeystrokes keystrokes;
    // Declared after `accessibility`, which it is built from: members are initialised in the order
    // of declaration.
    TreeWake wake{accessibility, Clock::system()};

private:
    std::optional<Shown> m_editor;
};

TEST_F(ShapedPasteDesktop, PastesTheShapedTextWhenTheServiceAnswers)
{
    const auto target = openEditor();
    ASSERT_TRUE(target) << "Mousepad shows no focused text";
    LoopbackServer server([](const LoopbackServer::Request&) {
        return LoopbackServer::json(200,
                                    R"({"text": "Please send the quarterly report to Ann by Friday.", "model": "t"})");
    });
    const Shape::Outcome out = shapeAndPaste(server, *target);
    EXPECT_TRUE(out.accepted) << out.logLine().toStdString();
    EXPECT_TRUE(fieldShows(*target, shaped));
}

TEST_F(ShapedPasteDesktop, PastesTheCleanedTextWithinTheBudgetWhenTheServiceStalls)
{
    const auto target = openEditor();
    ASSERT_TRUE(target) << "Mousepad shows no focused text";
    LoopbackServer server([](const LoopbackServer::Request&) {
        return LoopbackServer::Reply{LoopbackServer::Mode::silence, 200, {}, {}};
    });
    // Taken once the editor is open, so its slow start does not count.
    const double start = monotonicSeconds();
    const Shape::Outcome out = shapeAndPaste(server, *target);
    // Other refusals would paste the cleaned text too; the reason shows that it was the deadline.
    EXPECT_EQ(out.reason, QStringLiteral("timeout"));
    EXPECT_TRUE(fieldShows(*target, cleaned));
    // The 5 seconds above the budget also cover the paste and reading the field back.
    EXPECT_LT(monotonicSeconds() - start, Shape::budget(cleaned) + 5.0);
}

} // namespace
