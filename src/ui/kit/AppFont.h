#pragma once

#include <QFont>

namespace tolva {

/// The one typeface of Tolva's windows, menus and the lumo: Inter, from the system's fonts.
class AppFont {
public:
    enum class Weight { regular, medium, semibold };

    /// Inter at `size` points and `weight`. Each size and weight is made once and kept; safe from any thread.
    [[nodiscard]] static QFont font(double size, Weight weight = Weight::regular);
    /// The family that stands in when Inter is not installed; the font still has the size and weight asked for.
    [[nodiscard]] static QString family();
};

} // namespace tolva
