#pragma once

#include "base/Paths.h"

#include <QString>

#include <array>

namespace tolva {

namespace SettingsPanel {
/// The sections of the settings, in the order of their sidebar.
enum class Section { general, voice, drawing, shortcuts, permissions, about };
inline constexpr std::array<Section, 6> allSections{Section::general,   Section::voice,       Section::drawing,
                                                    Section::shortcuts, Section::permissions, Section::about};
[[nodiscard]] QString title(Section section);
} // namespace SettingsPanel

/// A page of the main window: one of the top pages, one capture, a section of the settings, or how it works.
struct WindowPage {
    enum class Top { captures, agents, dictionary, shape };
    enum class Kind { top, capture, settings, howItWorks };

    Kind kind = Kind::top;
    Top top = Top::captures;
    Path capture;
    SettingsPanel::Section section = SettingsPanel::Section::general;

    [[nodiscard]] static WindowPage of(Top top) { return {Kind::top, top, {}, {}}; }
    [[nodiscard]] static WindowPage ofCapture(const Path& folder) { return {Kind::capture, Top::captures, folder, {}}; }
    [[nodiscard]] static WindowPage ofSettings(SettingsPanel::Section section)
    {
        return {Kind::settings, Top::captures, {}, section};
    }
    [[nodiscard]] static WindowPage howItWorks() { return {Kind::howItWorks, Top::captures, {}, {}}; }

    friend bool operator==(const WindowPage&, const WindowPage&) = default;
};

} // namespace tolva
