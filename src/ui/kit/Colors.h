#pragma once

#include "settings/Theme.h"

#include <QColor>

namespace tolva {

/// The Qt colour of one of the interface's named colours.
[[nodiscard]] inline QColor qColor(const Rgba& c)
{
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                            static_cast<float>(c.alpha));
}

/// The same colour with its alpha replaced.
[[nodiscard]] inline QColor withAlpha(const Rgba& c, double alpha)
{
    Rgba copy = c;
    copy.alpha = alpha;
    return qColor(copy);
}

} // namespace tolva
