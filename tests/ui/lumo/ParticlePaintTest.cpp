// The particles are stamped from kept dot shapes; these tests hold the result to what filling each dot as an
// ellipse with the painter gives, pixel by pixel, in every mode and on plain and dense screens. On a dense screen
// the painter's own ellipses are a little coarser (it flattens them before scaling), hence the tolerance.
#include "settings/Theme.h"
#include "ui/kit/Colors.h"
#include "ui/lumo/ParticleField.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace tolva;
using namespace tolva::VoiceParticles;

namespace {

/// Every dot filled as an ellipse, the body and ring painted around them: the drawing the stamps stand for.
void paintByEllipses(const ParticleField& f, QPainter& painter, QSizeF size)
{
    const double width = size.width(), height = size.height(), radius = height / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (f.drawsShell) {
        painter.setBrush(qColor(Theme::graphite));
        painter.drawRoundedRect(QRectF(0, 0, width, height), radius, radius);
    }
    if (f.kind != ParticleField::Kind::chooser) {
        const double cx = f.drawCentre ? f.drawCentre->x : width / 2;
        const double cy = f.drawCentre ? f.drawCentre->y : height / 2;
        // The field is laid out for a height of 40, so a view 38 high draws it at 0.95 unless a
        // scale is given.
        const double s = f.drawScale ? *f.drawScale : height / 40;
        // Spread is 0 up to a width of 28 and reaches 1 at 140, the width of the speaking body.
        const double spread = std::max(0.0, (width - 28) / 112);
        // Half the view's diagonal plus 30, divided by the scale because dots are placed in field
        // units: 120 × 100 at scale 2 gives about 54.
        const double reach = (std::hypot(width, height) / 2 + 30) / s;
        const double push = f.touch * (1 - f.mixW);
        // The least radius is 0.6 of a device pixel, turned back into field units; at scale 1 on a
        // screen of ratio 2 that is 0.3.
        const double smallest = 0.6 / (s * painter.device()->devicePixelRatioF());
        // Painter transforms apply to points in reverse order: the field's centre moves to the
        // origin, is scaled there, then lands on (cx, cy). Another order would scale the offset
        // too and shift the dots.
        painter.translate(cx, cy);
        painter.scale(s, s);
        painter.translate(-cx, -centreY);
        for (int i = 0; i < count; ++i) {
            // Dots from restCount on show only as far as mixW has grown, so once it is negligible
            // none of the remaining ones can be visible and the loop may end.
            if (i >= restCount && f.mixW <= 0.012)
                break;
            const Grain& grain = all()[static_cast<size_t>(i)];
            Dot d = dot(grain, f.strings[static_cast<size_t>(grain.string)], f.clock, f.mixW, cx, spread);
            // Arrival moves the dot first and the pointer's push then acts on the moved place;
            // swapping the two would give other positions. Only the resting dots fly in.
            if (f.arrival && i < restCount)
                d = arriving(d, i, *f.arrival, {cx, centreY}, reach);
            if (push > 0)
                d = touched(d, f.pointer, push, cx);
            const double alpha = f.grainAlpha * d.alpha * (i >= restCount ? f.mixW : 1.0);
            if (d.radius <= 0.05 || alpha <= 0.012)
                continue;
            QColor white(Qt::white);
            // setAlphaF accepts 0 to 1 only, so the product is capped.
            white.setAlphaF(static_cast<float>(std::min(alpha, 1.0)));
            painter.setBrush(white);
            const double r = std::max(d.radius, smallest);
            painter.drawEllipse(QPointF(d.x, d.y), r, r);
        }
    }
    painter.restore();
    // The restore has dropped the field's transform, so the ring is drawn in view coordinates and
    // needs antialiasing set again. It comes last, over any dots at the edge.
    if (f.drawsShell) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(qColor(Theme::hairline), 1));
        // Half a unit of inset keeps the 1-wide stroke wholly inside the view; the corner radius
        // shrinks by the same half to stay concentric with the body.
        painter.drawRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), radius - 0.5, radius - 0.5);
    }
}

struct Difference {
    int largest = 0; // of any channel of any pixel, out of 255
    double mean = 0; // over every channel of every pixel
};

// Both images must have the same size, since b is read at a's coordinates.
Difference compare(const QImage& a, const QImage& b)
{
    Difference d;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // The four bytes of a QRgb: blue, green, red and alpha. Alpha counts because some
            // canvases start transparent.
            for (const int shift : {0, 8, 16, 24}) {
                const int delta =
                    std::abs(static_cast<int>((p >> shift) & 0xff) - static_cast<int>((q >> shift) & 0xff));
                d.largest = std::max(d.largest, delta);
                sum += delta;
            }
        }
    d.mean = sum / (a.width() * a.height() * 4.0);
    return d;
}

QImage canvas(QSize size, double scale, QColor under)
{
    // The buffer has size × scale pixels, and the ratio set below lets painters keep using
    // unscaled coordinates: 40 × 40 at scale 2 is 80 × 80 pixels.
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(under);
    return image;
}

struct Case {
    const char* name;
    ParticleField::Kind kind;
    QSize size;
    bool shell;
    bool touched;
};

} // namespace

TEST(ParticlePaint, StampedDotsLookLikeFilledEllipses)
{
    const Case cases[] = {
        {"resting", ParticleField::Kind::rest, {40, 40}, true, false},
        {"resting, pointer over it", ParticleField::Kind::rest, {40, 40}, true, true},
        {"speaking", ParticleField::Kind::speak, {140, 38}, true, false},
        {"working", ParticleField::Kind::process, {140, 38}, true, false},
        {"chooser", ParticleField::Kind::chooser, {108, 38}, true, false},
        {"level strings, no body", ParticleField::Kind::speak, {140, 40}, false, false},
    };
    for (const Case& c : cases)
        for (const double scale : {1.0, 2.0}) {
            ParticleField field;
            field.kind = c.kind;
            field.drawsShell = c.shell;
            field.level = 0.8;
            const ParticleField::Pointer over{c.touched, {14, 12}};
            // One and a half seconds of frames bring the field away from its starting state. It is
            // not advanced between the two drawings below, so both show the same moment.
            for (int i = 0; i < 90; ++i)
                field.advance(1.0 / 60, over);
            // Over the panel's dark ground where there is a body, over a clear one where there is none.
            const QColor under = c.shell ? qColor(Theme::graphite) : QColor(Qt::transparent);
            QImage stamped = canvas(c.size, scale, under), filled = canvas(c.size, scale, under);
            {
                // The inner block ends the painter before the image is compared.
                QPainter painter(&stamped);
                field.paint(painter, QSizeF(c.size));
            }
            {
                QPainter painter(&filled);
                paintByEllipses(field, painter, QSizeF(c.size));
            }
            const Difference d = compare(stamped, filled);
            SCOPED_TRACE(testing::Message() << c.name << " at scale " << scale);
            // The largest difference catches a single misplaced dot, the mean a faint one spread
            // over the image. For 40 × 40 pixels, 6400 channels, the mean allows a sum below 2240.
            EXPECT_LE(d.largest, 40);
            EXPECT_LT(d.mean, 0.35);
        }
}

TEST(ParticlePaint, DotsFlyingInFromOutsideAreClippedToTheView)
{
    ParticleField field;
    field.drawsShell = false;
    field.drawCentre = Point2{60, 50};
    // Differs from the 100 / 40 = 2.5 that the height alone would give, so the given scale is seen
    // to be used.
    field.drawScale = 2;
    for (const double at : {0.0, 0.3, 0.7}) {
        field.arrival = at;
        QImage stamped = canvas({120, 100}, 1, Qt::transparent), filled = canvas({120, 100}, 1, Qt::transparent);
        {
            QPainter painter(&stamped);
            field.paint(painter, QSizeF(120, 100));
        }
        {
            QPainter painter(&filled);
            paintByEllipses(field, painter, QSizeF(120, 100));
        }
        const Difference d = compare(stamped, filled);
        SCOPED_TRACE(testing::Message() << "arrival " << at);
        EXPECT_LE(d.largest, 40);
        EXPECT_LT(d.mean, 0.35);
    }
}
