#pragma once

#include <QImage>
#include <QPointF>

namespace tolva {

/// Stamps small antialiased white dots into an image. Each dot shape (its radius and where its centre falls
/// within a pixel) is filled by the painter once and its coverage kept, so a dot then costs a few pixel blends
/// instead of a path fill: the lumo draws some 150 of them per frame. Centres are kept to a sixteenth of a pixel
/// and radii to a thirty-second, finer than anyone can tell on dots one or two pixels wide; the blend is the
/// painter's own source-over of a translucent white.
namespace DotStamp {

/// Blends a white dot of `radius` device pixels, centred at `centre` (device pixels, the image's top left at
/// 0,0) and of opacity `alpha`, into `image`, which must be premultiplied ARGB32. Parts outside are clipped.
void stamp(QImage& image, QPointF centre, double radius, double alpha);

} // namespace DotStamp

} // namespace tolva
