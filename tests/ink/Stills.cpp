/*
 * Finds a window by part of its title and measures how much of a still is not white by sampling
 * every second pixel of every second row.
 */
#include "Stills.h"

#include <algorithm>

namespace tolva::test {

std::optional<ScreenWindow> windowTitled(ScreenCapture& screen, const QString& title)
{
    for (const ScreenWindow& w : screen.onScreen().value_or(std::vector<ScreenWindow>{}))
        if (w.title.contains(title))
            return w;
    return std::nullopt;
}

double inked(const QImage& image, const QRect& r)
{
    int count = 0, all = 0;
    for (int y = std::max(r.top(), 0); y <= std::min(r.bottom(), image.height() - 1); y += 2)
        for (int x = std::max(r.left(), 0); x <= std::min(r.right(), image.width() - 1); x += 2, ++all)
            count += !isWhite(image.pixel(x, y));
    // An `r` wholly outside the image samples nothing and gives 0, not a division by zero.
    return all ? double(count) / all : 0;
}

} // namespace tolva::test
