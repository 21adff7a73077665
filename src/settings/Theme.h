#pragma once

namespace tolva {

/// A colour in sRGB components from 0 to 1.
struct Rgba {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    [[nodiscard]] static constexpr Rgba white(double level, double alpha) { return {level, level, level, alpha}; }
    friend constexpr bool operator==(const Rgba&, const Rgba&) = default;
};

/// The named colours of the interface. It is dark only: every colour is one fixed value.
namespace Theme {
inline constexpr Rgba graphite{0.102, 0.102, 0.102, 1.0};
inline constexpr Rgba menu = Rgba::white(0.145, 1.0);
inline constexpr Rgba well = Rgba::white(1.0, 0.12);
inline constexpr Rgba wellHover = Rgba::white(1.0, 0.26);
inline constexpr Rgba hover = Rgba::white(1.0, 0.08);
inline constexpr Rgba hairline = Rgba::white(1.0, 0.08);
inline constexpr Rgba dimmed = Rgba::white(1.0, 0.55);
inline constexpr Rgba red{1.0, 0.271, 0.227, 1.0};
inline constexpr Rgba blue{0.039, 0.518, 1.0, 1.0};
inline constexpr Rgba green{0.188, 0.82, 0.345, 1.0};
inline constexpr Rgba meterOff = Rgba::white(1.0, 0.14);
} // namespace Theme

} // namespace tolva
