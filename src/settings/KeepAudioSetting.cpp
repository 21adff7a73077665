/*
 * Converts the audio retention setting to its stored word and back, and gives the title to
 * display. The words and titles are separate, so a title can change without affecting stored
 * settings.
 */
#include "settings/KeepAudioSetting.h"

namespace tolva {
namespace KeepAudio {

QString rawValue(Setting setting)
{
    switch (setting) {
    case Setting::forever: return QStringLiteral("forever");
    case Setting::days30: return QStringLiteral("days30");
    case Setting::never: return QStringLiteral("never");
    }
    return {};
}

std::optional<Setting> settingFromRawValue(QStringView raw)
{
    // Comparing against rawValue keeps both directions in step; a setting absent from allSettings
    // could be written but not read back.
    for (Setting setting : allSettings) {
        if (raw == rawValue(setting))
            return setting;
    }
    return std::nullopt;
}

QString title(Setting setting)
{
    switch (setting) {
    case Setting::forever: return QStringLiteral("Forever");
    case Setting::days30: return QStringLiteral("30 days");
    case Setting::never: return QStringLiteral("Never");
    }
    return {};
}

} // namespace KeepAudio

} // namespace tolva
