/*
 * Copies the current settings into plain values: read() asks the Settings getters one after
 * another, and pasteKeysNow() reduces the shortcuts to two modifier masks.
 */
#include "settings/TakeSettings.h"

#include "settings/Settings.h"

namespace tolva {

PasteKeys pasteKeysNow()
{
    PasteKeys keys;
    const HoldKey start = Settings::holdKey();
    // Other start keys, such as Fn, add no flag to wait for.
    if (start == HoldKey::option)
        keys.stop |= ModifierFlag::option;
    else if (start == HoldKey::command)
        keys.stop |= ModifierFlag::command;
    if (start == HoldKey::shortcut)
        keys.stop |= Settings::shortcut(Shortcut::dictate).flags();
    if (Settings::holdToCapture() == HoldKey::shortcut)
        keys.stop |= Settings::shortcut(Shortcut::hold).flags();
    keys.pen = Settings::drawKey().flag();
    // Keeps the masks disjoint: a Control+Option shortcut with Option as the pen key leaves only
    // Control in stop.
    keys.stop &= ~keys.pen;
    return keys;
}

TakeSettings TakeSettings::read()
{
    TakeSettings settings;
    settings.library = Settings::saveDirURL();
    settings.microphone = Settings::micDeviceUID();
    settings.locale = Settings::transcriptLocale();
    settings.liveTranscription = Settings::liveTranscription();
    settings.liveCheck = Settings::liveTranscriptionCheck();
    settings.voiceCommands = Settings::voiceCommands();
    settings.cleanup = Settings::shapeCleanup();
    settings.keepAudio = Settings::keepAudio();
    settings.pasteKeys = pasteKeysNow();
    return settings;
}

} // namespace tolva
