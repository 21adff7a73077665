#include "ui/lumo/ParticleField.h"

#include "settings/Theme.h"
#include "ui/kit/Colors.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tolva {

using namespace VoiceParticles;

void ParticleField::advance(double dt, const Pointer& now)
{
    dt = std::clamp(dt, 0.0, 0.05);
    clock += dt;
    const double target = kind == Kind::rest ? 0 : 1;
    mixW += (target - mixW) * std::min(7 * dt, 1.0);

    if (kind == Kind::process)
        step(strings, dt, sweepTargets(clock - sweepStart));
    else
        step(strings, dt, kind == Kind::speak ? level : 0.0);

    bool inside = false;
    if (kind == Kind::rest && !drawScale && now.inside) {
        inside = true;
        if (touch < 0.01)
            pointer = now.at;
        const double k = std::min(18 * dt, 1.0);
        pointer.x += (now.at.x - pointer.x) * k;
        pointer.y += (now.at.y - pointer.y) * k;
    }
    if (kind != Kind::rest)
        touch = 0;
    pointerInside = inside;
    touch += ((inside ? 1.0 : 0.0) - touch) * std::min(dt * (inside ? 10 : 5), 1.0);
    if (touch < 0.004)
        touch = 0;
}

int ParticleField::tickRate() const
{
    switch (kind) {
    case Kind::chooser: return 12;
    case Kind::rest: return mixW > 0.01 || pointerInside || touch > 0.01 ? 60 : 20;
    case Kind::speak:
    case Kind::process: return 60;
    }
    return 60;
}

void ParticleField::paint(QPainter& painter, const QSizeF& size) const
{
    const double width = size.width();
    const double height = size.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double radius = height / 2;
    if (drawsShell) {
        painter.setBrush(qColor(Theme::graphite));
        painter.drawRoundedRect(QRectF(0, 0, width, height), radius, radius);
    }

    if (kind != Kind::chooser) {
        const double cx = drawCentre ? drawCentre->x : width / 2;
        const double cy = drawCentre ? drawCentre->y : height / 2;
        const double s = drawScale ? *drawScale : height / 40;
        const double spread = std::max(0.0, (width - 28) / 112);
        const double reach = (std::hypot(width, height) / 2 + 30) / s;
        const double push = touch * (1 - mixW);
        // The dots are sized for a dense screen; on a plain one a dot smaller than half a pixel would vanish,
        // so no dot is drawn smaller than that.
        const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const double smallest = 0.6 / (s * dpr);
        // Dot coordinates are in units of a 40-high box around (cx, 20), y downwards as in the view.
        painter.translate(cx, cy);
        painter.scale(s, s);
        painter.translate(-cx, -centreY);
        QColor white(Qt::white);
        const auto& grains = all();
        for (int i = 0; i < count; ++i) {
            if (i >= restCount && mixW <= 0.012)
                break;
            const Grain& grain = grains[static_cast<size_t>(i)];
            Dot d = dot(grain, strings[static_cast<size_t>(grain.string)], clock, mixW, cx, spread);
            if (arrival && i < restCount)
                d = arriving(d, i, *arrival, {cx, centreY}, reach);
            if (push > 0)
                d = touched(d, pointer, push, cx);
            double alpha = grainAlpha * d.alpha * (i >= restCount ? mixW : 1.0);
            if (d.radius <= 0.05 || alpha <= 0.012)
                continue;
            white.setAlphaF(static_cast<float>(std::min(alpha, 1.0)));
            painter.setBrush(white);
            const double r = std::max(d.radius, smallest);
            painter.drawEllipse(QPointF(d.x, d.y), r, r);
        }
    }
    painter.restore();

    if (drawsShell) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(qColor(Theme::hairline), 1));
        painter.drawRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), radius - 0.5, radius - 0.5);
        painter.restore();
    }
}

} // namespace tolva
