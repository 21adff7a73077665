/*
 * Runs the whole lumo, its panel, shell, label, chooser buttons and particle light, against
 * made-up screens, a settings file and a log of its own. Tests call the mode methods such as
 * present, speaking, chooser and rest, wait for real timers through waitUntil, and then read
 * widget state or the log, which is where the reason for a move or a hide can be seen. Displays,
 * compositing and window pixels are replaced by fakes where a test must control them. Some tests
 * at file level cover the smaller widgets alone.
 */
#include "ui/lumo/VoiceSphere.h"
#include "base/Clock.h"
#include "base/Files.h"
#include "base/Log.h"
#include "platform/Compositing.h"
#include "platform/DisplaySleep.h"
#include "platform/Platform.h"
#include "platform/WindowPixels.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"
#include "support/TempDir.h"
#include "support/Waiting.h"
#include "ui/kit/Icons.h"
#include "ui/kit/PalettePanel.h"
#include "ui/lumo/FindRing.h"
#include "ui/lumo/GatheringLumo.h"
#include "ui/lumo/HoverLabel.h"
#include "ui/lumo/SphereLayerView.h"
#include "ui/lumo/SphereShell.h"
#include "ui/lumo/VoiceStringsView.h"
#include "ui/lumo/WellButton.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QWindow>

#include <gtest/gtest.h>

using namespace tolva;

namespace {

// The second rectangle is the visible part: 40 points at the bottom of this screen are taken, none
// of the right one.
const SphereScreen left{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1};
const SphereScreen right{{1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, 1};

/// A lumo with its own settings, log and screens.
class VoiceSphereTest : public ::testing::Test {
protected:
    // These three are global to the process, so they must be set before a test makes its
    // VoiceSphere. The screens source reads m_screens at each call, so a test can change the list
    // and then call screensChanged().
    void SetUp() override
    {
        SettingsStore::overrideStandard(&m_store);
        Log::setPath(m_dir.file(QStringLiteral("Tolva.log")));
        VoiceSphere::setScreensSource([this] { return m_screens; });
    }
    void TearDown() override
    {
        // The source holds a pointer to this fixture and the settings one to m_store; both must go
        // before the fixture does.
        VoiceSphere::setScreensSource({});
        SettingsStore::overrideStandard(nullptr);
    }
    QString log()
    {
        // Without the flush, lines still waiting to be written would be missing. A file that
        // cannot be opened reads as empty, so a check for a line then fails.
        Log::flush();
        QFile file(m_dir.file(QStringLiteral("Tolva.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Must stay above m_store, which takes its path from here when it is constructed and is
    // destroyed first.
    test::TempDir m_dir;
    SettingsStore m_store{m_dir.file(QStringLiteral("settings.json"))};
    std::vector<SphereScreen> m_screens{left, right};
};

} // namespace

TEST_F(VoiceSphereTest, AStoredSpotOffEveryScreenIsIgnored)
{
    // Stored y runs up, so this is 7920 points above the top of the left screen as well as far to
    // the right.
    Settings::setSphereOrigin(Point{9000, 9000});
    VoiceSphere sphere;
    sphere.present();
    EXPECT_TRUE(SpherePlacement::onAScreen(sphere.anchor(), m_screens));
    EXPECT_EQ(sphere.home(), SpherePlacement::defaultHome(left));
    EXPECT_TRUE(sphere.panel()->isVisible());
}

TEST_F(VoiceSphereTest, AHomeOnAScreenThatIsUnpluggedMovesToAScreenThatIsThere)
{
    // Stored y up from the primary screen's bottom: 600 up is 480 down on a 1080-high primary.
    Settings::setSphereOrigin(Point{2500, 600});
    VoiceSphere sphere;
    sphere.present();
    ASSERT_EQ(sphere.home(), QPointF(2500, 480));
    // Changing the list does nothing by itself; screensChanged() makes the lumo look at it again.
    m_screens = {left};
    sphere.screensChanged();
    EXPECT_TRUE(SpherePlacement::onAScreen(sphere.anchor(), m_screens));
    EXPECT_TRUE(SpherePlacement::onAScreen(sphere.home(), m_screens));
    EXPECT_FALSE(sphere.gliding()) << "a move nobody saw is a jump";
    EXPECT_TRUE(log().contains(QStringLiteral("sphere: off every screen, home ")));
    // With no screen at all the lumo stays put instead of failing.
    m_screens.clear();
    sphere.screensChanged();
    sphere.speaking();
}

TEST_F(VoiceSphereTest, ParkingHidesTheRestingLumoAndANoticeBringsItBack)
{
    VoiceSphere sphere;
    sphere.present();
    // At rest the parking takes effect at once, within this call, and no timer is left running
    // behind the hidden panel.
    sphere.setParked(true, QStringLiteral("Hide Lumo"));
    EXPECT_TRUE(sphere.parkedOut());
    EXPECT_FALSE(sphere.panel()->isVisible());
    EXPECT_FALSE(sphere.anyTimerRuns());
    // The notice lifts the parking only for as long as it stands: the lumo is still set to parked
    // and goes out again once the notice ends by itself, here within six seconds.
    sphere.announce(QStringLiteral("Copied"), VoiceSphere::Notice::ordinary);
    EXPECT_FALSE(sphere.parkedOut());
    EXPECT_TRUE(sphere.panel()->isVisible());
    EXPECT_TRUE(log().contains(QStringLiteral("sphere: back (notice)")));
    ASSERT_TRUE(test::waitUntil([&] { return sphere.parkedOut(); }, std::chrono::seconds(6)));
    EXPECT_FALSE(sphere.noticeText());
}

TEST_F(VoiceSphereTest, ParkingDuringACaptureWaitsForTheReturnToRest)
{
    VoiceSphere sphere;
    sphere.present();
    sphere.speaking();
    // The opening has to finish first, so that the animation waited for after rest() is the
    // closing one.
    ASSERT_TRUE(test::waitUntil([&] { return !sphere.animating(); }));
    // Parking is only remembered here, as a capture must stay visible. rest() starts the close,
    // and the lumo goes out at its end.
    sphere.setParked(true, std::nullopt);
    EXPECT_FALSE(sphere.parkedOut());
    sphere.rest();
    EXPECT_FALSE(sphere.parkedOut()) << "the closing animation finishes first";
    ASSERT_TRUE(test::waitUntil([&] { return sphere.parkedOut(); }, std::chrono::seconds(3)));
    EXPECT_TRUE(log().contains(QStringLiteral("sphere: out (parked, after the close)")));
}

TEST_F(VoiceSphereTest, AnErrorNoticeStaysUntilThePersonActsAndANewCaptureClearsIt)
{
    VoiceSphere sphere;
    sphere.present();
    sphere.announce(QStringLiteral("Microphone access needed for dictation"), VoiceSphere::Notice::error);
    EXPECT_TRUE(sphere.holdsNotice());
    EXPECT_TRUE(sphere.label()->isVisible());
    // The argument is the time of the input. Input older than the notice cannot be an answer to
    // it, so the notice stays.
    sphere.personActed(0); // input from long before the notice
    EXPECT_TRUE(sphere.holdsNotice());
    sphere.speaking();
    EXPECT_FALSE(sphere.holdsNotice());
}

TEST_F(VoiceSphereTest, ChooserButtonsRunTheCallbackSetWhenClicked)
{
    VoiceSphere sphere;
    sphere.present();
    QStringList chosen;
    // Set before the chooser opens and replaced below while it is open: the button must look the
    // callback up when clicked, not keep the one it was built with.
    sphere.onSave = [&] { chosen << QStringLiteral("first"); };
    sphere.chooser({{QStringLiteral("a1"), QStringLiteral("claude")}}, std::nullopt, VoiceSphere::Offer::no,
                   VoiceSphere::Offer::yes);
    // One target and no second offer still give four buttons; the tests use Save at index 0 and
    // the send button for a1 at index 2.
    const auto buttons = sphere.rowButtons();
    ASSERT_EQ(buttons.size(), 4u);
    // The buttons take clicks once they have faded in.
    ASSERT_TRUE(test::waitUntil([&] { return !sphere.animating(); }));
    EXPECT_EQ(buttons[0]->hoverKey, QStringLiteral("save"));
    EXPECT_EQ(buttons[0]->accessibleName(), QStringLiteral("Save"));
    EXPECT_EQ(buttons[2]->accessibleName(), QStringLiteral("Send to claude"));
    sphere.onSave = [&] { chosen << QStringLiteral("replaced"); };
    sphere.onSend = [&](const QString& id) { chosen << id; };
    buttons[0]->click();
    buttons[2]->click();
    EXPECT_EQ(chosen, (QStringList{"replaced", "a1"}));
    // While the chooser is open a click on the body must not start or stop a capture.
    EXPECT_FALSE(sphere.shell()->acceptsSpeakClicks);
    EXPECT_TRUE(log().contains(QStringLiteral("chooser: send to a1 clicked")));

    // A click logs how old its input was: the display server stamps input with the monotonic clock in
    // milliseconds, wrapped at 32 bits, so a release made 250 ms ago is 250 ms old even across the wrap.
    const auto stamp = static_cast<quint32>(static_cast<quint64>(monotonicSeconds() * 1000.0) - 250);
    const QPointF centre = QRectF(buttons[0]->rect()).center();
    // Both events carry the stamp, since click() used above makes no input event whose age could
    // be logged.
    QMouseEvent press(QEvent::MouseButtonPress, centre, buttons[0]->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    press.setTimestamp(stamp);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, buttons[0]->mapToGlobal(centre), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    release.setTimestamp(stamp);
    QApplication::sendEvent(buttons[0], &press);
    QApplication::sendEvent(buttons[0], &release);
    ASSERT_EQ(chosen.size(), 3);
    QRegularExpressionMatch aged;
    // The earlier click() on this button was logged too, so the loop runs to the last match, which
    // belongs to the events just sent.
    for (auto each = QRegularExpression(QStringLiteral("chooser: save clicked, event (\\d+)ms old")).globalMatch(log());
         each.hasNext();)
        aged = each.next();
    ASSERT_TRUE(aged.hasMatch()) << log().toStdString();
    // The stamp was taken before the events were sent, so the age can grow past 250 but not fall
    // below it. The upper limit leaves room for a slow machine and still catches a wrong wrap.
    EXPECT_GE(aged.captured(1).toInt(), 250);
    EXPECT_LT(aged.captured(1).toInt(), 2000);
    // A press from assistive technology or code has no input behind it.
    EXPECT_TRUE(log().contains(QStringLiteral("chooser: send to a1 clicked, event 0ms old")));

    // Leaving the chooser: buttons still fading out do nothing when clicked.
    sphere.rest();
    // rowButtons() still gives the buttons after rest(), so they can be clicked during the fade.
    // chosen must stay at the three entries from before.
    for (WellButton* button : sphere.rowButtons())
        button->click();
    EXPECT_EQ(chosen.size(), 3);
}

TEST_F(VoiceSphereTest, TheBodyIsAButtonWhoseNameFollowsTheMode)
{
    VoiceSphere sphere;
    sphere.present();
    int clicks = 0;
    sphere.onPointerUp = [&] { ++clicks; };
    EXPECT_EQ(sphere.shell()->accessibleName(), QStringLiteral("Start capture"));
    // The press from assistive technology takes the same way as a mouse click, through
    // onPointerUp, and returns whether the body took it.
    EXPECT_TRUE(sphere.shell()->accessibilityPress());
    EXPECT_EQ(clicks, 1);
    sphere.speaking();
    EXPECT_EQ(sphere.shell()->accessibleName(), QStringLiteral("Stop capture"));
    sphere.chooser({}, std::nullopt, VoiceSphere::Offer::no, VoiceSphere::Offer::yes);
    // The choice belongs to the row's buttons now, so the body refuses the press and the count
    // stays at 1.
    EXPECT_FALSE(sphere.shell()->accessibilityPress());
    EXPECT_EQ(clicks, 1);
    // Passes only when the policy is NoFocus. Together with the attribute below, this keeps the
    // lumo from taking the keyboard away from the window the person types in.
    EXPECT_FALSE(sphere.shell()->focusPolicy() != Qt::NoFocus);
    EXPECT_TRUE(sphere.panel()->testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST_F(VoiceSphereTest, TheShellTellsClicksFromDrags)
{
    VoiceSphere sphere;
    SphereShell& shell = *sphere.shell();
    QStringList events;
    // The sphere is not presented here. Recording handlers take the place of its own, and the
    // three press methods are called directly, so the order of events is exactly what the shell
    // decided.
    shell.onDown = [&] { events << QStringLiteral("down"); };
    shell.onUp = [&] { events << QStringLiteral("up"); };
    shell.onDragBegan = [&] { events << QStringLiteral("drag"); };
    shell.onDragEnded = [&] { events << QStringLiteral("end"); };
    shell.beginPress({100, 100});
    shell.considerDrag({104, 100});
    shell.finishUp();
    EXPECT_EQ(events, (QStringList{"down", "up"})) << "4 points is still a click";
    events.clear();
    shell.beginPress({100, 100});
    // Just over the limit of 4 points turns the press into a drag, and the release then reports
    // "end" instead of "up", so that a drag is not also a click.
    shell.considerDrag({104.01, 100});
    shell.finishUp();
    EXPECT_EQ(events, (QStringList{"down", "drag", "end"}));
    events.clear();
    // Where the lumo may not be moved, travelling 10 points is no drag, but it is no click either:
    // the release reports nothing.
    shell.allowsMove = false;
    shell.beginPress({100, 100});
    shell.considerDrag({110, 100});
    shell.finishUp();
    EXPECT_EQ(events, (QStringList{"down"}));
    events.clear();
    shell.allowsMove = true;
    shell.beginPress({100, 100});
    // The switch is read at the release, so a mode that changes under a held button drops the
    // click.
    shell.acceptsSpeakClicks = false;
    shell.finishUp();
    EXPECT_EQ(events, (QStringList{"down"})) << "clicks switched off between press and release";
}

TEST_F(VoiceSphereTest, RestHintNamesTheStartKey)
{
    Settings::setHoldKey(HoldKey::off);
    // The hint is read from the settings at each call. With no hold key only the click is offered;
    // with one, its name comes first.
    EXPECT_EQ(VoiceSphere::restHint(), QStringLiteral("Click to capture"));
    Settings::setHoldKey(HoldKey::fn);
    EXPECT_EQ(VoiceSphere::restHint(), QStringLiteral("Tap Right Ctrl or click to capture"));
}

TEST(Icons, AMissingIconIsBlankAndLoggedOnce)
{
    test::TempDir dir;
    Log::setPath(dir.file(QStringLiteral("Tolva.log")));
    const QImage blank = Icons::templateImage(QStringLiteral("icon-not-drawn"), 16, 2);
    // Size is in points times scale: 16 at scale 2 is 32 pixels. A missing icon keeps this size,
    // so a layout built on it does not shift.
    EXPECT_EQ(blank.size(), QSize(32, 32));
    const auto inked = [](const QImage& image) {
        // One pixel that is not fully transparent counts as ink; colour does not matter.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0)
                    return true;
        return false;
    };
    EXPECT_FALSE(inked(blank));
    (void)Icons::templateImage(QStringLiteral("icon-not-drawn"), 16, 2);
    // The same icon was asked for twice by now, so a count of 1 shows that the second request was
    // not logged again.
    Log::flush();
    QFile file(dir.file(QStringLiteral("Tolva.log")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()).count(QStringLiteral("missing icon icon-not-drawn")), 1);
    // A drawn icon has ink.
    EXPECT_TRUE(inked(Icons::templateImage(QStringLiteral("icon-mic"), 16, 2)));
}

TEST(VoiceStringsView, RunningShowsTheStringsAndStoppingDropsTheLevel)
{
    VoiceStringsView strings;
    strings.show();
    strings.setLevel(0.6);
    // The view has not been started, so this is no change and the level must survive. Only the
    // step from running to stopped clears it and hides the light.
    strings.setRunning(false);
    EXPECT_DOUBLE_EQ(strings.level(), 0.6) << "setting the same value changes nothing";
    strings.setRunning(true);
    EXPECT_TRUE(strings.light()->isVisible());
    strings.setLevel(0.6);
    strings.setRunning(false);
    EXPECT_EQ(strings.level(), 0);
    EXPECT_FALSE(strings.light()->isVisible());
}

TEST(GatheringLumo, GatheringEndsWithTheDotsHomeAndALaterFlightCancelsTheFirst)
{
    GatheringLumo view;
    view.resize(300, 200);
    view.show();
    ASSERT_EQ(view.light()->field().arrival, 0.0) << "the dots wait outside until they gather";
    int first = 0, second = 0;
    // Both flights are begun without a turn of the event loop between them, so the second replaces
    // the first before it has moved. A replaced flight never reports its end: first stays 0.
    view.gather(0.3, [&] { ++first; });
    view.gather(0.2, [&] { ++second; });
    ASSERT_TRUE(test::waitUntil([&] { return second == 1; }));
    EXPECT_EQ(first, 0);
    // An arrival with no value means the dots are home and drawn plainly, while 0.0 means they are
    // fully outside. Scattering therefore ends at 0.0, not at no value.
    EXPECT_FALSE(view.light()->field().arrival.has_value());
    bool scattered = false;
    view.scatter(0.1, [&] { scattered = true; });
    ASSERT_TRUE(test::waitUntil([&] { return scattered; }));
    EXPECT_EQ(view.light()->field().arrival, 0.0);
    EXPECT_TRUE(view.testAttribute(Qt::WA_TransparentForMouseEvents));
    // Settling with nothing to tween from jumps to the target.
    bool settled = false;
    view.settle(QPointF(150, 100), 2, 0.1, [&] { settled = true; });
    ASSERT_TRUE(test::waitUntil([&] { return settled; }));
    // The fallback of 0 makes a scale that was never set fail the comparison instead of passing or
    // throwing.
    EXPECT_DOUBLE_EQ(view.light()->field().drawScale.value_or(0), 2);
}

TEST_F(VoiceSphereTest, TheBodyIsAButtonAndTheLabelANotificationToAssistiveTechnologies)
{
    VoiceSphere sphere;
    // Qt owns the interface it returns, so it must not be deleted here. The query works on a
    // sphere that was never presented.
    QAccessibleInterface* body = QAccessible::queryAccessibleInterface(sphere.shell());
    ASSERT_TRUE(body);
    EXPECT_EQ(body->role(), QAccessible::Button);
    QAccessibleInterface* label = QAccessible::queryAccessibleInterface(sphere.label());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->role(), QAccessible::Notification);
}

TEST_F(VoiceSphereTest, DockedInTheWelcomeClicksCountOnlyWhenTheWelcomeSaysSo)
{
    VoiceSphere sphere;
    sphere.present();
    int clicks = 0;
    sphere.onPointerUp = [&] { ++clicks; };
    QWidget welcome;
    welcome.resize(780, 540);
    welcome.show();
    // The handler is asked at the time of the press. While it says no, the press is still taken,
    // so accessibilityPress() is true, but onPointerUp does not run.
    bool counts = false;
    sphere.dock(&welcome, [&] { return counts; });
    EXPECT_FALSE(sphere.panel()->isVisible());
    // Docking moves the shell itself into the welcome's window; the lumo's own panel is left
    // hidden.
    EXPECT_EQ(sphere.shell()->window(), &welcome);
    EXPECT_FALSE(sphere.shell()->allowsMove);
    EXPECT_TRUE(sphere.shell()->accessibilityPress());
    EXPECT_EQ(clicks, 0);
    sphere.dock(&welcome, [] { return true; }); // docking again only replaces the click handler
    EXPECT_TRUE(sphere.shell()->accessibilityPress());
    EXPECT_EQ(clicks, 1);
    sphere.setParked(true, std::nullopt);
    EXPECT_FALSE(sphere.parkedOut()) << "parking waits while docked";
    // The welcome is destroyed before the sphere at the end of the test. Undocking takes the shell
    // out first, since Qt deletes a window's child widgets along with it.
    sphere.undock();
    EXPECT_TRUE(sphere.parkedOut()) << "undocking applies the parking again";
    EXPECT_NE(sphere.shell()->window(), &welcome);
    EXPECT_TRUE(log().contains(QStringLiteral("sphere: docked in the welcome")));
    EXPECT_TRUE(log().contains(QStringLiteral("sphere: undocked")));
}

namespace {

/// Displays that fall asleep and wake when the test says so.
class FakeDisplaySleep final : public DisplaySleep {
public:
    void setHandler(std::function<void(bool asleep)> handler) override { m_handler = std::move(handler); }
    // Calls the handler directly, so the effect is there when set returns. followDisplaySleep must
    // have run before, as an empty std::function throws when called.
    void set(bool asleep) { m_handler(asleep); }

private:
    std::function<void(bool)> m_handler;
};

} // namespace

TEST_F(VoiceSphereTest, TheParticlesStopWhileTheDisplaysSleepAndRunAgainOnWaking)
{
    // Declared before the sphere so that it outlives it.
    FakeDisplaySleep displays;
    VoiceSphere sphere;
    sphere.followDisplaySleep(displays);
    sphere.present();
    SphereLayerView* light = sphere.shell()->light();
    ASSERT_TRUE(light->ticking());

    // The fake answers at once, so the ticker can be checked without waiting. Through the two mode
    // changes below it has to stay off until the displays wake.
    displays.set(true);
    EXPECT_FALSE(light->ticking());
    // A change of mode restarts the ticker, but not on sleeping displays.
    sphere.speaking();
    EXPECT_FALSE(light->ticking());
    sphere.rest();
    EXPECT_FALSE(light->ticking());
    EXPECT_TRUE(log().contains(QStringLiteral("sphere: displays asleep, ticker off")));

    displays.set(false);
    EXPECT_TRUE(light->ticking());
    EXPECT_TRUE(log().contains(QStringLiteral("sphere: displays awake, ticker on")));
}

TEST(SphereLayerView, WakingLeavesAPausedTickerStopped)
{
    SphereLayerView view;
    view.show();
    ASSERT_TRUE(view.ticking());
    // Sleep and pause are separate reasons to stand still, and the ticker runs only when neither
    // holds. Waking clears the first, so it stays stopped until the pause ends too.
    view.screensSlept();
    view.setPaused(true);
    view.screensWoke();
    EXPECT_FALSE(view.ticking());
    view.setPaused(false);
    EXPECT_TRUE(view.ticking());
}

namespace {

/// Keeps the frames put into windows, and can refuse them as a display server without the means would.
/// A desktop with or without a compositing manager.
class FixedCompositing final : public Compositing {
public:
    explicit FixedCompositing(bool active) : m_active(active) {}
    [[nodiscard]] bool isActive() const override { return m_active; }

private:
    bool m_active;
};

class FakeWindowPixels final : public WindowPixels {
public:
    bool put(quintptr window, QPoint at, const QImage& image) override
    {
        // Refused frames are counted as well. The answer in takes tells the caller whether the
        // frame was shown; on false it has to repaint instead.
        ++puts;
        this->window = window;
        this->at = at;
        // A deep copy, so the frame kept here cannot change when the caller draws its next one.
        last = image.copy();
        return takes;
    }
    bool takes = true;
    int puts = 0;
    quintptr window = 0;
    QPoint at;
    QImage last;
};

/// Counts the paint events of one widget.
class PaintCount final : public QObject {
public:
    // The counter sees events before the widget does, and returning false from the filter lets the
    // widget paint as usual.
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

// Gives the largest difference in one channel, 0 to 255. It walks the size of a, so b must be at
// least as large; the caller checks that first.
int largestDifference(const QImage& a, const QImage& b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return most;
}

} // namespace

TEST_F(VoiceSphereTest, AFramePutIntoTheWindowLooksAsTheWindowsRepaintWouldDrawIt)
{
    // Without a compositing manager the body lies on the panel's dark fill; with one, on its soft shadow.
    for (const bool compositing : {false, true}) {
        SCOPED_TRACE(compositing ? "translucent panel" : "cut panel");
        FixedCompositing display(compositing);
        Platform platform;
        platform.compositing = &display;
        FakeWindowPixels pixels;
        VoiceSphere sphere(platform);
        ASSERT_EQ(sphere.panel()->translucent(), compositing);
        // Frames go to the fake from before the first one is drawn. The fakes stand above the
        // sphere in this block, so they live longer than it does.
        sphere.showFramesThrough(pixels);
        sphere.present();
        SphereLayerView* light = sphere.shell()->light();
        ASSERT_TRUE(test::waitUntil([&] { return pixels.puts >= 3; }));
        // The pointer's push changes every dot's place; the frame still has to match.
        light->field().touch = 0.8;
        light->field().pointer = {14, 17};
        // Frames drawn before touch and pointer were set do not count; the wait is for one put
        // after this.
        const int before = pixels.puts;
        ASSERT_TRUE(test::waitUntil([&] { return pixels.puts > before; }));

        EXPECT_EQ(pixels.window, sphere.panel()->winId());
        EXPECT_EQ(pixels.at, light->mapTo(sphere.panel(), QPoint(0, 0)));
        // A fatal check, as the pixel comparison below needs both images to be the same size.
        ASSERT_EQ(pixels.last.size(), light->size());
        // grab draws the panel's own fill or shadow and the light on top, cut to the light's
        // rectangle. It follows the wait directly, so both pictures show the dots at the same
        // moment.
        const QImage drawn = sphere.panel()
                                 ->grab(QRect(pixels.at, light->size()))
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The two ways of blending may round differently, so 2 steps of 255 are allowed in a
        // channel.
        EXPECT_LE(largestDifference(pixels.last, drawn), 2);
    }
}

TEST_F(VoiceSphereTest, FramesGoThroughTheRepaintWhenTheyCannotBePutOrTheLumoIsDocked)
{
    FakeWindowPixels pixels;
    VoiceSphere sphere;
    sphere.showFramesThrough(pixels);
    sphere.present();
    // Counting starts after present(), and the number is read only once frames are going through,
    // so paints from the first showing do not disturb the comparison.
    PaintCount count(sphere.shell()->light());
    ASSERT_TRUE(test::waitUntil([&] { return pixels.puts >= 3; }));
    const int painted = count.paints;
    const int put = pixels.puts;
    ASSERT_TRUE(test::waitUntil([&] { return pixels.puts >= put + 5; }));
    EXPECT_EQ(count.paints, painted) << "a frame that was put is not painted again";

    // From here put returns false, and each such frame has to reach the screen as an ordinary
    // paint of the light.
    pixels.takes = false;
    ASSERT_TRUE(test::waitUntil([&] { return count.paints >= painted + 3; }));

    // Docked in the welcome, what lies beneath is the welcome's own drawing: nothing is put there.
    pixels.takes = true;
    QWidget welcome;
    welcome.resize(780, 540);
    welcome.show();
    sphere.dock(&welcome, {});
    const int docked = pixels.puts;
    const int paintedDocked = count.paints;
    // Three more paints show that frames are still being made while docked, so an unchanged put
    // count means they took the other way.
    ASSERT_TRUE(test::waitUntil([&] { return count.paints >= paintedDocked + 3; }));
    EXPECT_EQ(pixels.puts, docked);
    sphere.undock();
    ASSERT_TRUE(test::waitUntil([&] { return pixels.puts > docked; }));
}

TEST(FindRing, ClosesInOnTheLumoAlongItsEaseAndItsPanelLetsClicksThrough)
{
    // A quarter of a second in, the ring is half way along its ease: its outline at its strongest.
    const FindRing::Frame half = FindRing::closingFrame(0.25, FindRing::Motion::full);
    EXPECT_NEAR(FindRing::easeOut(0.5), 0.685, 0.005);
    // The ring shrinks by 184 points, from 240 to 56. Half the time gives 0.685 of the ease and so
    // a diameter of 240 - 184 * 0.685, about 114.
    EXPECT_NEAR(half.look.diameter, 240 - 184 * FindRing::easeOut(0.5), 1e-9);
    EXPECT_NEAR(half.look.diameter, 114, 1.5);
    EXPECT_NEAR(half.look.stroke, 0.7, 1e-9);
    EXPECT_NEAR(half.look.fill, 0.08, 1e-9);
    const FindRing::Frame end = FindRing::closingFrame(0.5, FindRing::Motion::full);
    EXPECT_TRUE(end.done);
    EXPECT_NEAR(end.look.diameter, 56, 1e-9);
    // At the end the outline has faded out completely, while the fill has grown from 0.08 to its
    // full 0.3.
    EXPECT_NEAR(end.look.stroke, 0, 1e-9);
    EXPECT_NEAR(end.look.fill, 0.3, 1e-9);

    // The panel the ring is drawn in takes no input at all, so that the windows below get every click.
    PalettePanel panel(PanelSurface{}, PalettePanel::Pointer::passesClicks);
    panel.resize(FindRing::side, FindRing::side);
    panel.show();
    // Qt makes the window handle only when the native window is created, so the flags can be read
    // after show() and not before.
    ASSERT_NE(panel.windowHandle(), nullptr);
    EXPECT_TRUE(panel.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    PalettePanel body{PanelSurface{}};
    body.show();
    EXPECT_FALSE(body.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
}

TEST(GatheringLumo, AHiddenWindowKeepsItsDotsGoingOnlyLeavingTheWindowStopsThem)
{
    QWidget window;
    window.resize(300, 200);
    auto* gathering = new GatheringLumo(&window);
    gathering->setGeometry(window.rect());
    window.show();
    bool gathered = false;
    gathering->spread(QPointF(150, 100), 2);
    gathering->gather(0.2, [&] { gathered = true; });
    // The window goes away and comes back while the flight of 0.2 s is still under way, and the
    // flight must still report its end.
    window.hide();
    window.show();
    EXPECT_TRUE(test::waitUntil([&] { return gathered; })) << "a hide, such as a minimised window, ends no flight";
    bool scattered = false;
    // Five seconds is far longer than the test runs, so the dots are surely in flight when the
    // widget leaves its window.
    gathering->scatter(5, [&] { scattered = true; });
    gathering->setParent(nullptr);
    EXPECT_FALSE(gathering->light()->ticking()) << "out of its window the dots stop for good";
    // Without a parent the widget belongs to the test. Its unfinished flight must not call back,
    // neither on leaving the window nor on being deleted.
    delete gathering;
    EXPECT_FALSE(scattered);
}

TEST_F(VoiceSphereTest, ANoticeStandsCentredOnTheLumoEvenWithTheChooserButtonUnderThePointer)
{
    VoiceSphere sphere;
    sphere.present();
    sphere.chooser({{QStringLiteral("a1"), QStringLiteral("claude")}}, std::nullopt, VoiceSphere::Offer::no,
                   VoiceSphere::Offer::yes);
    ASSERT_TRUE(test::waitUntil([&] { return !sphere.animating(); }));
    WellButton* last = sphere.rowButtons().back();
    // The event is sent straight to the button, so the real pointer's place does not matter. No
    // leave event follows, so the button still counts as hovered when the notice comes.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), last->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(last, &enter);
    QWidget* content = sphere.label()->parentWidget();
    // Distance from the label's middle to the middle of its parent, negative to the left. The last
    // button of the row is well off the middle, which gives the hover label a clear offset.
    const auto offset = [&] { return sphere.label()->geometry().center().x() - content->width() / 2.0; };
    ASSERT_TRUE(sphere.label()->isVisible());
    // Fatal, because a label that was centred already would make the last check prove nothing.
    ASSERT_GT(std::abs(offset()), 10) << "the hover label stands over the hovered button";

    sphere.announce(QStringLiteral("Copied"), VoiceSphere::Notice::ordinary);
    EXPECT_EQ(sphere.label()->text(), QStringLiteral("Copied"));
    // One point is allowed, since the centre of a QRect is a whole number and half the width may
    // not be.
    EXPECT_LE(std::abs(offset()), 1) << "a notice is centred on the lumo";
}
