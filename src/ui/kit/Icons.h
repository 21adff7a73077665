#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QString>

namespace tolva {

/// The monochrome icons compiled into the program (resources/icons/NAME.svg), drawn in any colour.
class Icons {
public:
    /// The icon's shape as an alpha mask `size` points square at the device pixel ratio `scale`. Made once per
    /// name, size and scale. A missing or unreadable icon gives a transparent image and one log line.
    [[nodiscard]] static QImage templateImage(const QString& name, double size, double scale = 2.0);
    /// The icon filled with `color`, ready to paint at `size` points on a screen of that scale.
    [[nodiscard]] static QPixmap tinted(const QString& name, double size, const QColor& color, double scale);
};

} // namespace tolva
