#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <vector>

class QPainter;

namespace tolva {

/// The lumo panel's content: it holds the body and the label and, over a compositing manager, paints their
/// soft shadows beneath them.
class SphereContent : public QWidget {
    Q_OBJECT
public:
    struct Shadow {
        QRectF rect;
        double radius;
        double blur;
        double drop;
    };
    explicit SphereContent(QWidget* parent);
    void setShadows(std::vector<Shadow> shadows);
    /// Paints the shadows into `painter`, in this view's coordinates.
    void paintShadows(QPainter& painter);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Shadow> m_shadows;
    QImage m_layer;
};

} // namespace tolva
