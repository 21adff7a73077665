#include "ui/lumo/SphereContent.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>

namespace tolva {

SphereContent::SphereContent(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

void SphereContent::setShadows(std::vector<Shadow> shadows)
{
    m_shadows = std::move(shadows);
    m_layer = QImage();
    update();
}

void SphereContent::paintEvent(QPaintEvent*)
{
    if (m_shadows.empty())
        return;
    QPainter painter(this);
    paintShadows(painter);
}

void SphereContent::paintShadows(QPainter& painter)
{
    if (m_shadows.empty())
        return;
    // The shadows change only with the lumo's shape, but every frame of the particles beneath a translucent
    // body repaints what lies under it: they are painted once into a layer.
    const double dpr = devicePixelRatioF();
    const QSize pixels(qCeil(width() * dpr), qCeil(height() * dpr));
    if (m_layer.size() != pixels || m_layer.devicePixelRatio() != dpr) {
        m_layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_layer.setDevicePixelRatio(dpr);
        m_layer.fill(Qt::transparent);
        QPainter layer(&m_layer);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.setPen(Qt::NoPen);
        // A blurred shadow of 20 % black, built from rings that fade outwards.
        for (const Shadow& shadow : m_shadows) {
            const int steps = std::max(1, static_cast<int>(shadow.blur));
            for (int i = steps; i >= 1; --i) {
                const double grow = i;
                const double weight = 1.0 - static_cast<double>(i - 1) / steps;
                layer.setBrush(QColor::fromRgbF(0, 0, 0, static_cast<float>(0.2 * weight * weight / steps * 2.2)));
                const QRectF r = shadow.rect.translated(0, shadow.drop).adjusted(-grow, -grow, grow, grow);
                layer.drawRoundedRect(r, shadow.radius + grow, shadow.radius + grow);
            }
        }
    }
    painter.drawImage(QPointF(0, 0), m_layer);
}

} // namespace tolva
