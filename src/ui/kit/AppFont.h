#pragma once

#include <QFont>

namespace tolva {

/// The one typeface of Tolva's windows, menus and the lumo: the desktop's own font for ordinary text.
class AppFont {
public:
    enum class Weight { regular, medium, semibold };

    /// The desktop's font at `size` points and `weight`. Each size and weight is made once and kept; safe from any
    /// thread.
    [[nodiscard]] static QFont font(double size, Weight weight = Weight::regular);
    /// The family of the desktop's font, read when a font is first asked for.
    [[nodiscard]] static QString family();
};

} // namespace tolva
