#include "ui/window/WindowFrame.h"

#include <algorithm>

namespace tolva::WindowFrame {
namespace {

/// The height of the strip along a window's top by which it is dragged; it must stay reachable.
constexpr int gripHeight = 24;
/// How much of that strip must lie on a screen.
constexpr int gripWidth = 120;

} // namespace

Rect toStored(const QRect& frame, const QRect& primary)
{
    // QRect's bottom() is inclusive; the stored rectangle is half-open, so the edge below is y + height.
    const int primaryBottom = primary.y() + primary.height();
    return {double(frame.x() - primary.x()), double(primaryBottom - (frame.y() + frame.height())),
            double(frame.width()), double(frame.height())};
}

QRect fromStored(const Rect& stored, const QRect& primary)
{
    const int primaryBottom = primary.y() + primary.height();
    const auto x = checkedWhole<int>(stored.x + primary.x());
    const auto width = checkedWhole<int>(stored.width);
    const auto height = checkedWhole<int>(stored.height);
    const auto y = checkedWhole<int>(primaryBottom - stored.y - stored.height);
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0)
        return {};
    return {*x, *y, *width, *height};
}

std::optional<QRect> placed(const std::optional<Rect>& saved, const std::vector<QRect>& available, const QRect& primary,
                            QSize size)
{
    if (available.empty())
        return std::nullopt;
    if (saved) {
        const QRect frame = fromStored(*saved, primary);
        const QRect grip(frame.x(), frame.y(), frame.width(), std::min(gripHeight, frame.height()));
        const bool reachable = std::any_of(available.begin(), available.end(), [&](const QRect& area) {
            const QRect shared = area.intersected(grip);
            return shared.width() >= std::min(gripWidth, frame.width()) && shared.height() >= grip.height();
        });
        if (!frame.isEmpty() && reachable)
            return frame;
    }
    const QRect& area = available.front();
    const QSize fitted = size.boundedTo(area.size());
    return QRect(area.x() + (area.width() - fitted.width()) / 2, area.y() + (area.height() - fitted.height()) / 2,
                 fitted.width(), fitted.height());
}

} // namespace tolva::WindowFrame
