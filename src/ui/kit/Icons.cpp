/*
 * Turns a named SVG into an alpha mask and, on request, into a coloured pixmap. A tint request
 * first asks the mask cache, which draws the file only on a miss, and then colours its own copy.
 * Sizes are in points, and the scale turns them into pixels.
 */
#include "ui/kit/Icons.h"

#include "base/Log.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace tolva {
namespace {

QString& folder()
{
    static QString path = QStringLiteral(":/icons");
    return path;
}

QString number(double x) { return QString::number(x, 'g', 17); }

QImage render(const QString& name, double size, double scale)
{
    const int pixels = std::max(1, static_cast<int>(size * scale));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(scale);
    QSvgRenderer svg(folder() + QLatin1Char('/') + name + QStringLiteral(".svg"));
    const QSizeF natural = svg.defaultSize();
    if (!svg.isValid() || natural.isEmpty()) {
        Log::write(QStringLiteral("missing icon ") + name);
        return image;
    }
    // Fit the drawing into the square, centred, keeping its proportions.
    const double fit = std::min(size / natural.width(), size / natural.height());
    const QSizeF drawn = natural * fit;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(QPointF((size - drawn.width()) / 2, (size - drawn.height()) / 2), drawn));
    return image;
}

} // namespace

QImage Icons::templateImage(const QString& name, double size, double scale)
{
    static QHash<QString, QImage> cache;
    // The folder is part of the key because folder() hands out a changeable reference: a new path
    // must not find images drawn from the old one. An icon that fails is cached too, so its log
    // line is not repeated.
    const QString key = name + QLatin1Char('-') + number(size) + QLatin1Char('@') + number(scale) + folder();
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    QImage image = render(name, size, scale);
    cache.insert(key, image);
    return image;
}

QPixmap Icons::tinted(const QString& name, double size, const QColor& color, double scale)
{
    QImage image = templateImage(name, size, scale);
    // Painting detaches this shared QImage, so the cached mask keeps its own pixels.
    QPainter painter(&image);
    // SourceIn takes the colour from the fill and the shape from the alpha already there.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(0, 0, size, size), color);
    painter.end();
    return QPixmap::fromImage(image);
}

} // namespace tolva
