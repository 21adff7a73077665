#pragma once

#include "base/Geometry.h"
#include "base/Result.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tolva {

/// Window levels in the order the desktop stacks them. The platform maps its own window types onto these.
namespace WindowLevel {
inline constexpr int desktop = -1; // the desktop picture and its icons
inline constexpr int normal = 0;
inline constexpr int floating = 3;    // kept above others by the user
inline constexpr int dock = 20;       // panels and docks
inline constexpr int overlay = 50;    // unmanaged windows that are not menus (tooltips, overlays)
inline constexpr int popUpMenu = 101; // menus opened by an app
} // namespace WindowLevel

/// One window on the screen, as the window list gives it.
struct ScreenWindow {
    uint32_t id = 0;     // the top-level window, the one a still is made of
    uint32_t client = 0; // the window the app made (the same as `id` for unmanaged windows)
    int32_t pid = 0;
    int layer = WindowLevel::normal;
    double alpha = 1.0;
    Rect frame; // global pixels, y down from the top left of the primary screen
    QString app;
    QString title;
};

/// The two stills of one stroke: the chosen windows on white, with and without the ink windows on top.
struct InkStills {
    QImage withInk;
    QImage clean;
    /// The frames (global pixels, y down) of the chosen windows that could be drawn.
    std::vector<Rect> shown;
};

/// What the ink needs of the screen: the windows on it and stills of chosen windows.
class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;
    /// Whether stills can be taken at all.
    [[nodiscard]] virtual bool permitted() const = 0;
    /// Whether a compositor blends translucent windows; without one a window must be shaped to its ink.
    [[nodiscard]] virtual bool compositing() const = 0;
    /// The windows on screen, front to back; nothing when the list cannot be read. Main thread.
    [[nodiscard]] virtual std::optional<std::vector<ScreenWindow>> onScreen() = 0;
    /// While held, the windows keep their contents off screen, so that a still shows what lies under other
    /// windows and under the ink; the ink holds it for the length of a take. Main thread.
    virtual void holdContents(bool held) { (void)held; }
    /// Stills of `area` (global pixels, y down) scaled to `width` × `height`, showing only the windows `under`
    /// on white, and in the first also the windows `ink`. A window that is gone is left out. Any thread.
    [[nodiscard]] virtual Result<InkStills> stills(const Rect& area, int width, int height,
                                                   const std::vector<uint32_t>& under,
                                                   const std::vector<uint32_t>& ink) = 0;
};

} // namespace tolva
