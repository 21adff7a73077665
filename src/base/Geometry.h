#pragma once

#include <cmath>
#include <limits>
#include <optional>

namespace tolva {

/// A point in screen points. Stored points are y-up from the primary screen's bottom left;
/// the platform layer converts to and from X11's y-down pixels once, at its edge.
struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

/// A half-open rectangle: it holds x in [x, x + width) and y in [y, y + height).
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    [[nodiscard]] double maxX() const { return x + width; }
    [[nodiscard]] double maxY() const { return y + height; }
    [[nodiscard]] bool isEmpty() const { return !(width > 0) || !(height > 0); }
    [[nodiscard]] bool contains(Point p) const { return p.x >= x && p.x < maxX() && p.y >= y && p.y < maxY(); }
    [[nodiscard]] bool intersects(const Rect& o) const
    {
        return !isEmpty() && !o.isEmpty() && x < o.maxX() && o.x < maxX() && y < o.maxY() && o.y < maxY();
    }
    [[nodiscard]] Rect intersected(const Rect& o) const
    {
        const double left = std::fmax(x, o.x), bottom = std::fmax(y, o.y);
        const double right = std::fmin(maxX(), o.maxX()), top = std::fmin(maxY(), o.maxY());
        if (right <= left || top <= bottom)
            return {};
        return {left, bottom, right - left, top - bottom};
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

/// `x` as a whole number of type T when it is finite and in range, else nothing: checked before every cast.
template <class T> [[nodiscard]] std::optional<T> checkedWhole(double x)
{
    if (!std::isfinite(x))
        return std::nullopt;
    const long double r = std::round(static_cast<long double>(x));
    if (r < static_cast<long double>(std::numeric_limits<T>::min()) ||
        r > static_cast<long double>(std::numeric_limits<T>::max()))
        return std::nullopt;
    return static_cast<T>(r);
}

} // namespace tolva
