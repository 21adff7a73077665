/*
 * Advances the state of a particle drawing in time steps and turns it into dots stamped on an
 * image. Painting only reads that state, and collectStamps works out the dots anew for each
 * picture. paint composes a frame of its own and hands it to the painter, while stampDots writes
 * straight into the caller's image. The dot list, the frame and the body layer are static and
 * shared by all fields, so fields must be painted one after another on one thread.
 */
#include "ui/lumo/ParticleField.h"

#include "settings/Theme.h"
#include "ui/kit/Colors.h"

#include "ui/lumo/DotStamp.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tolva {

using namespace VoiceParticles;

namespace {

constexpr double smallestRadius = 0.6; // device pixels

std::vector<ParticleField::Stamp>& stampList()
{
    // Room for every grain is reserved once; clearing the list keeps it, so frames need no new
    // allocation.
    static std::vector<ParticleField::Stamp> list = [] {
        std::vector<ParticleField::Stamp> l;
        l.reserve(VoiceParticles::count);
        return l;
    }();
    return list;
}

/// Where a frame is composed before it goes to the painter in one piece.
QImage& frameBuffer()
{
    static QImage frame;
    return frame;
}

} // namespace

void ParticleField::advance(double dt, const Pointer& now)
{
    // After a pause of 2 s the drawing moves on by 0.05 s and does not jump.
    dt = std::clamp(dt, 0.0, 0.05);
    clock += dt;
    const double target = kind == Kind::rest ? 0 : 1;
    // Closes a share of the remaining gap, about 0.12 at 60 ticks a second, so the look blends
    // over even though `kind` changes at once.
    mixW += (target - mixW) * std::min(7 * dt, 1.0);

    // The input level counts only in speak; process takes its targets from the time since
    // sweepStart, and the other kinds pass 0.
    if (kind == Kind::process)
        step(strings, dt, sweepTargets(clock - sweepStart));
    else
        step(strings, dt, kind == Kind::speak ? level : 0.0);

    bool inside = false;
    if (kind == Kind::rest && !drawScale && now.inside) {
        inside = true;
        // A new touch begins right at the pointer; otherwise it would slide in from where the last
        // one ended.
        if (touch < 0.01)
            pointer = now.at;
        const double k = std::min(18 * dt, 1.0);
        pointer.x += (now.at.x - pointer.x) * k;
        pointer.y += (now.at.y - pointer.y) * k;
    }
    if (kind != Kind::rest)
        touch = 0;
    pointerInside = inside;
    // The push grows twice as fast as it fades. Outside the view the old pointer position is kept,
    // so it fades in place.
    touch += ((inside ? 1.0 : 0.0) - touch) * std::min(dt * (inside ? 10 : 5), 1.0);
    if (touch < 0.004)
        touch = 0;
}

int ParticleField::tickRate() const
{
    switch (kind) {
    case Kind::chooser: return 12;
    // Stays at 60 until the blend and the push have died down, so their ends run smoothly.
    case Kind::rest: return mixW > 0.01 || pointerInside || touch > 0.01 ? 60 : 20;
    case Kind::speak:
    case Kind::process: return 60;
    }
    return 60;
}

// The ring lies outside every dot's reach, so it may be painted before them.
const QImage& ParticleField::bodyLayer(const QSizeF& size, double dpr)
{
    static QImage layer;
    static QSizeF layerSize;
    // Only one layer is kept: another size or pixel ratio repaints it, which also changes what
    // earlier returned references show.
    if (!layer.isNull() && layerSize == size && layer.devicePixelRatio() == dpr)
        return layer;
    layer = QImage(qCeil(size.width() * dpr), qCeil(size.height() * dpr), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    layerSize = size;
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = size.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(qColor(Theme::graphite));
    painter.drawRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(qColor(Theme::hairline), 1));
    painter.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), radius - 0.5, radius - 0.5);
    return layer;
}

void ParticleField::collectStamps(std::vector<Stamp>& stamps, const QSizeF& size, double dpr) const
{
    stamps.clear();
    if (kind == Kind::chooser)
        return;
    const double width = size.width();
    const double height = size.height();
    const double cx = drawCentre ? drawCentre->x : width / 2;
    const double cy = drawCentre ? drawCentre->y : height / 2;
    // Drawing units are a 40th of the height, so a view 60 high is drawn at 1.5.
    const double s = drawScale ? *drawScale : height / 40;
    // 0 up to a width of 28, then growing evenly: a width of 140 gives 1.
    const double spread = std::max(0.0, (width - 28) / 112);
    // Half the view's diagonal plus 30 points, divided by s because the flight is worked out in
    // drawing units and scaled later.
    const double reach = (std::hypot(width, height) / 2 + 30) / s;
    // The pointer's push weakens as the blend leaves the resting look.
    const double push = touch * (1 - mixW);
    const auto& grains = all();
    for (int i = 0; i < count; ++i) {
        // The grains from restCount on fade with mixW, so at rest the loop can end here.
        if (i >= restCount && mixW <= 0.012)
            break;
        const Grain& grain = grains[static_cast<size_t>(i)];
        Dot d = dot(grain, strings[static_cast<size_t>(grain.string)], clock, mixW, cx, spread);
        if (arrival && i < restCount)
            d = arriving(d, i, *arrival, {cx, centreY}, reach);
        if (push > 0)
            d = touched(d, pointer, push, cx);
        const double alpha = grainAlpha * d.alpha * (i >= restCount ? mixW : 1.0);
        if (d.radius <= 0.05 || alpha <= 0.012)
            continue;
        // Dot coordinates are in units of a 40-high box around (cx, 20), y downwards as in the view.
        // The dots are sized for a dense screen; on a plain one a dot smaller than half a pixel would
        // vanish, so no dot is drawn smaller than that.
        stamps.push_back({(cx + (d.x - cx) * s) * dpr, (cy + (d.y - centreY) * s) * dpr,
                          std::max(d.radius * s * dpr, smallestRadius), std::min(alpha, 1.0)});
    }
}

void ParticleField::stampDots(QImage& frame, const QSizeF& size) const
{
    if (size.width() <= 0 || size.height() <= 0)
        return;
    std::vector<Stamp>& stamps = stampList();
    collectStamps(stamps, size, frame.devicePixelRatio());
    for (const Stamp& stamp : stamps)
        DotStamp::stamp(frame, {stamp.x, stamp.y}, stamp.radius, stamp.alpha);
}

void ParticleField::paint(QPainter& painter, const QSizeF& size) const
{
    const double width = size.width();
    const double height = size.height();
    if (width <= 0 || height <= 0)
        return;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;

    // The dots, in device pixels of the view.
    std::vector<Stamp>& stamps = stampList();
    collectStamps(stamps, size, dpr);

    const QSize pixels(qCeil(width * dpr), qCeil(height * dpr));
    QRect area(QPoint(0, 0), pixels);
    QImage& frame = frameBuffer();
    if (drawsShell) {
        const QImage& layer = bodyLayer(size, dpr);
        // With no dots the cached layer is drawn directly, without a copy.
        if (stamps.empty()) {
            painter.drawImage(QPointF(0, 0), layer);
            return;
        }
        if (frame.size() != layer.size())
            frame = QImage(layer.size(), QImage::Format_ARGB32_Premultiplied);
        // Both images have the same size and format, so the bytes match. The copy also wipes the
        // dots of the previous frame.
        std::memcpy(frame.bits(), layer.constBits(), static_cast<size_t>(layer.sizeInBytes()));
    } else {
        if (stamps.empty())
            return;
        // Only the dots' own box is composed: a gathering lumo's view can be much larger than its dots.
        double left = stamps.front().x, right = left, top = stamps.front().y, bottom = top;
        for (const Stamp& stamp : stamps) {
            left = std::min(left, stamp.x - stamp.radius);
            right = std::max(right, stamp.x + stamp.radius);
            top = std::min(top, stamp.y - stamp.radius);
            bottom = std::max(bottom, stamp.y + stamp.radius);
        }
        // One pixel of margin is added around the dots, and the intersection cuts off what lies
        // outside the view.
        area &= QRect(QPoint(qFloor(left) - 1, qFloor(top) - 1), QPoint(qCeil(right) + 1, qCeil(bottom) + 1));
        if (area.isEmpty())
            return;
        if (frame.size() != area.size())
            frame = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
        // The buffer is reused and may still hold the last frame's dots.
        frame.fill(Qt::transparent);
    }
    // Shifts view pixels to the frame's own origin; with the shell the area starts at 0, 0 and
    // nothing shifts.
    for (const Stamp& stamp : stamps)
        DotStamp::stamp(frame, {stamp.x - area.left(), stamp.y - area.top()}, stamp.radius, stamp.alpha);
    // The stamps are in device pixels but the painter works in logical ones: an area starting at
    // pixel 30 is drawn at 15 when the ratio is 2.
    frame.setDevicePixelRatio(dpr);
    painter.drawImage(QPointF(area.left() / dpr, area.top() / dpr), frame);
}

} // namespace tolva
