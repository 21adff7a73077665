#pragma once

#include <QString>

namespace tolva {

/// What Tolva needs of the system, each asked at the moment of the call, nothing cached and nothing prompted:
/// a microphone to record, keys that can be posted to paste, and windows that can be captured for the stills.
class Permissions {
public:
    virtual ~Permissions() = default;

    /// A sound source other than a speaker's monitor exists.
    [[nodiscard]] virtual bool micGranted() = 0;
    /// Keys can be posted into other programs. The accessibility bus is not needed for it.
    [[nodiscard]] virtual bool axGranted() = 0;
    /// Windows can be captured.
    [[nodiscard]] virtual bool screenGranted() = 0;

    /// The panes the settings page and the onboarding open for a missing permission.
    static constexpr const char* microphonePane = "Privacy_Microphone";
    static constexpr const char* screenPane = "Privacy_ScreenCapture";
    static constexpr const char* accessibilityPane = "Privacy_Accessibility";

    /// There are no settings panes to open here: what opening one shows instead, what is missing and how to get
    /// it. Empty for a pane name it does not know.
    [[nodiscard]] static QString paneAdvice(QStringView pane);
};

inline QString Permissions::paneAdvice(QStringView pane)
{
    if (pane == QLatin1String(microphonePane))
        return QStringLiteral("No microphone was found. Connect one, or check that the sound server (PulseAudio or "
                              "PipeWire) runs and lists an input device.");
    if (pane == QLatin1String(accessibilityPane))
        return QStringLiteral("Tolva cannot post the paste keys. It needs an X11 session whose server offers the "
                              "XTEST extension.");
    if (pane == QLatin1String(screenPane))
        return QStringLiteral("Tolva cannot capture windows. It needs an X11 session whose server offers the "
                              "Composite extension.");
    return {};
}

} // namespace tolva
