#pragma once

#include "platform/ScreenCapture.h"

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolva::test {

/// The person at the test desktop: `xdotool` for their hands, and the programs they have open.
bool xdotool(const QStringList& arguments);
/// The title of the window `window` (an X window number); empty when it cannot be read.
[[nodiscard]] QString windowName(const QString& window);
/// The title of the window that has the keyboard focus.
[[nodiscard]] QString focusedName();
/// The first window that `xdotool search` finds within a generous time; empty when none shows.
[[nodiscard]] QString firstWindow(const QStringList& search);
/// Draws a ring around (cx, cy), y down, with the left Ctrl key (the pen) held; `during` runs at each step.
bool drawRing(int cx, int cy, int rx, int ry, const std::function<void(int)>& during = {});
/// A screenshot of the whole desktop kept for a person to look at, when TOLVA_INK_PICTURES names a folder.
void keepPicture(const QString& name);

/// A program shown for the test, closed with it.
class Shown {
public:
    Shown(const QString& program, const QStringList& arguments) { m_process.start(program, arguments); }
    ~Shown() { close(); }
    Shown(const Shown&) = delete;
    Shown& operator=(const Shown&) = delete;
    void close();

private:
    QProcess m_process;
};

[[nodiscard]] std::optional<ScreenWindow> windowTitled(ScreenCapture& screen, const QString& title);
[[nodiscard]] inline QRect qrect(const Rect& r) { return QRect(int(r.x), int(r.y), int(r.width), int(r.height)); }

/// Whether `c` is white, give or take what a still's compression does to it.
[[nodiscard]] inline bool isWhite(QRgb c) { return qRed(c) > 245 && qGreen(c) > 245 && qBlue(c) > 245; }
/// The share of pixels of `image` inside `r` that are not white.
[[nodiscard]] double inked(const QImage& image, const QRect& r);

} // namespace tolva::test
