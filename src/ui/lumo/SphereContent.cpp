#include "ui/lumo/SphereContent.h"

#include <QPainter>

namespace tolva {

SphereContent::SphereContent(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

void SphereContent::setShadows(std::vector<Shadow> shadows)
{
    m_shadows = std::move(shadows);
    update();
}

void SphereContent::paintEvent(QPaintEvent*)
{
    if (m_shadows.empty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A blurred shadow of 20 % black, built from rings that fade outwards.
    for (const Shadow& shadow : m_shadows) {
        const int steps = std::max(1, static_cast<int>(shadow.blur));
        for (int i = steps; i >= 1; --i) {
            const double grow = i;
            const double weight = 1.0 - static_cast<double>(i - 1) / steps;
            painter.setBrush(QColor::fromRgbF(0, 0, 0, static_cast<float>(0.2 * weight * weight / steps * 2.2)));
            const QRectF r = shadow.rect.translated(0, shadow.drop).adjusted(-grow, -grow, grow, grow);
            painter.drawRoundedRect(r, shadow.radius + grow, shadow.radius + grow);
        }
    }
}

} // namespace tolva
