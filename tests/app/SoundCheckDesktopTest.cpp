// The settings page's sound check in the whole program, on the test desktop: it listens to the microphone that the
// person picks while it runs, lets go of the one it had, and says so when a microphone gives no sound at all. The
// chosen microphone then counts while the sound server lists it.
#include "app/AppDelegate.h"
#include "settings/Settings.h"
#include "support/DesktopApp.h"
#include "support/LogText.h"
#include "support/MenuHands.h"
#include "support/WidgetHands.h"
#include "ui/kit/PaletteButton.h"
#include "ui/window/TolvaWindow.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::test;
using namespace std::chrono_literals;

namespace {

QString pactl(const QStringList& arguments)
{
    QString output;
    EXPECT_TRUE(run(QStringLiteral("pactl"), arguments, &output)) << arguments.join(u' ').toStdString();
    return output.trimmed();
}

/// The names of the sources that programs record from now.
QStringList recordedSources()
{
    QHash<QString, QString> names; // index -> name
    for (const QString& line : pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")})
                                   .split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() > 1)
            names.insert(fields[0], fields[1]);
    }
    QStringList recorded;
    for (const QString& line :
         pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")})
             .split(u'\n', Qt::SkipEmptyParts)) {
        // The desktop's own microphone records from the speaker's monitor: that is no client's.
        const QStringList fields = line.split(u'\t');
        if (fields.size() > 2 && fields[2] != u"-")
            recorded << names.value(fields[1], fields[1]);
    }
    recorded.sort();
    return recorded;
}

bool hearsNothingShown(QWidget* window)
{
    auto* note = window->findChild<QLabel*>(QStringLiteral("soundCheckSilence"));
    return note && note->isVisible();
}

} // namespace

TEST(SoundCheckDesktopTest, FollowsAPickedMicrophoneAndSaysWhenItHearsNothing)
{
    ASSERT_TRUE(onTestDesktop()) << "run this test through scripts/desktop";
    // A second microphone beside the desktop's own.
    const QString module = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                                  QStringLiteral("source_name=desk"), QStringLiteral("description=Desk")});
    ASSERT_FALSE(module.isEmpty());
    Settings::setOnboardingDone(true);

    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    TolvaWindow& window = *delegate.window();
    window.open(WindowPage::ofSettings(SettingsPanel::Section::voice), QStringLiteral("test"));
    QWidget* page = window.window();
    ASSERT_TRUE(exposed(page));
    ASSERT_TRUE(click(visibleButton<PaletteButton>(page, QStringLiteral("Check"))));
    ASSERT_TRUE(waitUntil([] { return recordedSources() == QStringList{QStringLiteral("microphone")}; }, 20s))
        << recordedSources().join(u' ').toStdString();

    // Another microphone, picked while the check runs: the meter follows it and the first one is let go.
    const auto picked = pickOnceShown(QStringLiteral("Desk"));
    ASSERT_TRUE(click(visibleButton<PaletteButton>(page, QStringLiteral("System Default (Microphone)"))));
    ASSERT_TRUE(waitUntil([&] { return *picked; }, 20s));
    EXPECT_TRUE(waitUntil([] { return recordedSources() == QStringList{QStringLiteral("desk")}; }, 20s))
        << recordedSources().join(u' ').toStdString();
    EXPECT_EQ(Settings::micDeviceUID(), QStringLiteral("desk"));
    EXPECT_TRUE(visibleButton<PaletteButton>(page, QStringLiteral("Stop")));
    EXPECT_FALSE(hearsNothingShown(page));
    screenshot(QStringLiteral("settings-voice-sound-check-desk"));

    // A microphone that gives no sound at all is not shown as a quiet room.
    pactl({QStringLiteral("suspend-source"), QStringLiteral("desk"), QStringLiteral("1")});
    EXPECT_TRUE(waitUntil([&] { return hearsNothingShown(page); }, 30s)) << logText().toStdString();
    EXPECT_TRUE(logText().contains(QStringLiteral("monitor: session live on desk but no buffers after")));
    screenshot(QStringLiteral("settings-voice-sound-check-hears-nothing"));
    pactl({QStringLiteral("suspend-source"), QStringLiteral("desk"), QStringLiteral("0")});
    EXPECT_TRUE(waitUntil([&] { return !hearsNothingShown(page); }, 30s)) << logText().toStdString();

    ASSERT_TRUE(click(visibleButton<PaletteButton>(page, QStringLiteral("Stop"))));
    EXPECT_TRUE(waitUntil([] { return recordedSources().isEmpty(); }, 20s))
        << recordedSources().join(u' ').toStdString();

    // The chosen microphone counts while the sound server lists it, as the server announces it going and coming.
    pactl({QStringLiteral("unload-module"), module});
    EXPECT_TRUE(waitUntil([] { return !Settings::micDeviceUID(); }, 20s));
    const QString again = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                                 QStringLiteral("source_name=desk"), QStringLiteral("description=Desk")});
    EXPECT_TRUE(waitUntil([] { return Settings::micDeviceUID() == QStringLiteral("desk"); }, 20s));
    delegate.applicationWillTerminate();
    pactl({QStringLiteral("unload-module"), again});
}
