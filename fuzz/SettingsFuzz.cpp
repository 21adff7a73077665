// Settings come from a file people may edit, and once from the sibling app's, whose values are copied as they
// stand: every typed reading must take whatever the file holds.
#include "FuzzFolder.h"
#include "FuzzInput.h"
#include "app/FromParlo.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"

using namespace tolva;

// The input is cut into two parts, one for each settings file. The Settings readings take no store
// as an argument, so the store must be installed as the standard one before they run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const auto files = fuzz::parts(fuzz::bytes(data, size), 2);
    fuzz::put(QStringLiteral("settings.json"), files[0]);
    fuzz::put(QStringLiteral("parlo.json"), files[1]);
    SettingsStore store(Paths::join(fuzz::folder(), QStringLiteral("settings.json")));
    SettingsStore::overrideStandard(&store);
    Settings::registerDefaults();
    // The import comes before the readings, so whatever it copies from the second part is read
    // back by them as well.
    FromParlo::importSettings(store, Paths::join(fuzz::folder(), QStringLiteral("parlo.json")));

    (void)Settings::penColorName();
    (void)Settings::penColor();
    (void)Settings::penWidth();
    (void)Settings::fadeHold();
    (void)Settings::drawKey();
    (void)Settings::penKeys();
    (void)Settings::shareUsage();
    (void)Settings::voiceCommands();
    (void)Settings::recordingsTotal();
    (void)Settings::transcriptLocale();
    (void)Settings::sphereOrigin();
    (void)Settings::micDeviceUID();
    (void)Settings::holdKey();
    (void)Settings::holdToCapture();
    (void)Settings::holdToCaptureChosen();
    (void)Settings::heldAloneHintsShown();
    (void)Settings::saveDirURL();
    (void)Settings::shapeModel();
    (void)Settings::shapeCleanup();
    (void)Settings::onboardingStep();
    (void)Settings::keepAudio();
    for (Shortcut shortcut : {Shortcut::dictate, Shortcut::hold, Shortcut::undo, Shortcut::clear})
        (void)Settings::shortcut(shortcut);
    // An index must lie from 0 to one less than the row's size: in a row of five, 4 passes and 5
    // fails. The size is cast to int so that the comparison stays signed.
    const int color = Settings::penColorIndex();
    fuzz::check(color >= 0 && color < int(Settings::penColorCases.size()), "the pen's colour is one of its row");
    const int width = Settings::penWidthIndex();
    fuzz::check(width >= 0 && width < int(Settings::penWidths.size()), "the pen's width is one of its row");
    // The store is a local of this call, so the standard pointer is cleared before it is
    // destroyed; otherwise it would dangle into the next input.
    SettingsStore::overrideStandard(nullptr);
    return 0;
}
