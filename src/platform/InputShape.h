#pragma once

#include <QRect>
#include <QVector>

namespace tolva {

/// Where a window takes the pointer, apart from where it is drawn: a translucent panel draws its soft shadow
/// yet lets clicks beside its body fall through to the windows below.
class InputShape {
public:
    virtual ~InputShape() = default;
    /// `rects` are in the window's own device pixels; an empty list takes no pointer at all.
    virtual void set(quintptr window, const QVector<QRect>& rects) = 0;
};

} // namespace tolva
