#include "ui/lumo/DotStamp.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tolva::DotStamp {
namespace {

constexpr int positionSteps = 16; // per pixel
constexpr int radiusSteps = 32;   // per pixel
// A lumo uses a few thousand shapes; far more means a large drawing scale, which is kept from growing the cache
// without end.
constexpr size_t mostShapes = 32768;

/// A shape's coverage lies in the shared pool at `offset`, `side` × `side` bytes.
struct Shape {
    uint32_t offset = 0;
    uint16_t reach = 0; // pixels from the shape's top left to the pixel that holds the centre
    uint16_t side = 0;  // 0: not made yet
};

/// x·a/255, rounded, as the painter computes it.
uint divide255(uint x) { return (x + (x >> 8) + 0x80) >> 8; }

/// Each byte of `pixel` times `a`/255.
uint scaleBytes(uint pixel, uint a)
{
    uint low = (pixel & 0xff00ff) * a;
    low = ((low + ((low >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    uint high = ((pixel >> 8) & 0xff00ff) * a;
    high = (high + ((high >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return high | low;
}

/// The shapes made so far. The lumo's dots are found by their place in a table, and their coverage lies side by
/// side in one pool: a resting frame comes after a pause in which the caches went cold, and a hash lookup or a
/// separate allocation per shape would cost a miss each. Dots of a larger drawing scale, which are few, are
/// looked up by key.
struct Shapes {
    static constexpr int indexedRadii = 4 * radiusSteps; // up to 4 pixels
    std::vector<Shape> indexed = std::vector<Shape>(static_cast<size_t>(indexedRadii) * positionSteps * positionSteps);
    std::unordered_map<quint64, Shape> large;
    std::vector<uchar> coverage;
    size_t made = 0;

    void clear()
    {
        std::fill(indexed.begin(), indexed.end(), Shape{});
        large.clear();
        coverage.clear();
        made = 0;
    }

    Shape make(int radiusStep, int fx, int fy)
    {
        const double radius = static_cast<double>(radiusStep) / radiusSteps;
        Shape shape;
        shape.reach = static_cast<uint16_t>(std::ceil(radius));
        shape.side = static_cast<uint16_t>(2 * shape.reach + 2);
        shape.offset = static_cast<uint32_t>(coverage.size());
        QImage image(shape.side, shape.side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            const QPointF centre(shape.reach + static_cast<double>(fx) / positionSteps,
                                 shape.reach + static_cast<double>(fy) / positionSteps);
            painter.drawEllipse(centre, radius, radius);
        }
        for (int y = 0; y < shape.side; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < shape.side; ++x)
                coverage.push_back(static_cast<uchar>(qAlpha(line[x])));
        }
        ++made;
        return shape;
    }
};

Shapes& shapes()
{
    static Shapes kept;
    return kept;
}

const Shape& shapeFor(int radiusStep, int fx, int fy)
{
    Shapes& kept = shapes();
    if (kept.made >= mostShapes)
        kept.clear();
    if (radiusStep < Shapes::indexedRadii) {
        Shape& shape = kept.indexed[static_cast<size_t>((radiusStep * positionSteps + fy) * positionSteps + fx)];
        if (shape.side == 0)
            shape = kept.make(radiusStep, fx, fy);
        return shape;
    }
    const quint64 key =
        (static_cast<quint64>(radiusStep) << 16) | (static_cast<quint64>(fx) << 8) | static_cast<quint64>(fy);
    if (const auto found = kept.large.find(key); found != kept.large.end())
        return found->second;
    return kept.large.emplace(key, kept.make(radiusStep, fx, fy)).first->second;
}

/// A coordinate as its pixel and its step within the pixel.
std::pair<int, int> split(double at)
{
    const double steps = std::round(at * positionSteps);
    const double pixel = std::floor(steps / positionSteps);
    return {static_cast<int>(pixel), static_cast<int>(steps - pixel * positionSteps)};
}

} // namespace

void stamp(QImage& image, QPointF centre, double radius, double alpha)
{
    const auto a = static_cast<uint>(std::clamp(std::lround(alpha * 255), 0L, 255L));
    const int radiusStep = static_cast<int>(std::lround(radius * radiusSteps));
    const double margin = radius + 2;
    if (a == 0 || radiusStep <= 0 || !(centre.x() > -margin && centre.x() < image.width() + margin) ||
        !(centre.y() > -margin && centre.y() < image.height() + margin))
        return;
    const auto [px, fx] = split(centre.x());
    const auto [py, fy] = split(centre.y());
    const Shape& shape = shapeFor(radiusStep, fx, fy);
    const int side = shape.side;
    const int left = px - shape.reach;
    const int top = py - shape.reach;
    const int fromX = std::max(0, -left);
    const int toX = std::min(side, image.width() - left);
    const int fromY = std::max(0, -top);
    const int toY = std::min(side, image.height() - top);
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const uchar* coverage = shapes().coverage.data() + shape.offset;
    for (int y = fromY; y < toY; ++y) {
        auto* line = reinterpret_cast<QRgb*>(bits + (top + y) * stride) + left;
        const uchar* cover = coverage + static_cast<size_t>(y * side);
        for (int x = fromX; x < toX; ++x) {
            const uint s = divide255(a * cover[x]);
            if (s != 0)
                line[x] = s * 0x01010101u + scaleBytes(line[x], 255 - s);
        }
    }
}

} // namespace tolva::DotStamp
