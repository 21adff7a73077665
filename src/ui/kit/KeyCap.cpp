#include "ui/kit/KeyCap.h"

#include "settings/Theme.h"
#include "ui/kit/AppFont.h"
#include "ui/kit/Colors.h"
#include "ui/kit/Look.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <cmath>

namespace tolva {
namespace {

struct Metrics {
    int height;
    double radius;
    double textSize;
};

Metrics metricsOf(KeyCap::Size size)
{
    switch (size) {
    case KeyCap::Size::large: return {36, 8, 11};
    case KeyCap::Size::row: return {28, 7, 13};
    case KeyCap::Size::small: return {20, 5, 11};
    case KeyCap::Size::title: return {44, 9, 13};
    }
    return {20, 5, 11};
}

const QColor fill = QColor::fromRgbF(0.165f, 0.165f, 0.165f);
const QColor litFill = QColor::fromRgbF(0.208f, 0.208f, 0.208f);
const QColor under = QColor::fromRgbF(0, 0, 0, 0.4f);

} // namespace

std::vector<KeyCap::Key> KeyCap::Key::keys(const KeyCombo& combo)
{
    std::vector<Key> faces;
    if (combo.modifiers & KeyCombo::control)
        faces.push_back(ctrl());
    if (combo.modifiers & KeyCombo::option)
        faces.push_back(alt());
    if (combo.modifiers & KeyCombo::shift)
        faces.push_back(shift());
    if (combo.modifiers & KeyCombo::command)
        faces.push_back(super());
    const QString name = KeyCombo::keyName(combo.keyCode);
    faces.push_back(name.size() == 1 ? letter(name) : Key{name, false});
    return faces;
}

KeyCap::KeyCap(Key key, Size size, QWidget* parent) : QWidget(parent), m_key(std::move(key)), m_size(size)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(m_key.name);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KeyCap::setLit(bool lit)
{
    m_lit = lit;
    update();
}

QSize KeyCap::sizeHint() const
{
    const Metrics m = metricsOf(m_size);
    const QFontMetricsF font(AppFont::font(m.textSize, AppFont::Weight::medium));
    const double text = std::ceil(font.horizontalAdvance(m_key.name));
    const double pad = m.height / 2.0;
    return {static_cast<int>(std::max<double>(m.height, text + 2 * pad * 0.75)), m.height + 1};
}

void KeyCap::paintEvent(QPaintEvent*)
{
    const Metrics m = metricsOf(m_size);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face(0.5, 0.5, width() - 1, m.height - 1);
    // The shadow edge: the face's own shape one point lower, in black.
    painter.setPen(Qt::NoPen);
    painter.setBrush(under);
    painter.drawRoundedRect(face.translated(0, 1), m.radius, m.radius);
    painter.setBrush(m_lit ? litFill : fill);
    painter.setPen(QPen(qColor(Theme::hairline), 1));
    painter.drawRoundedRect(face, m.radius, m.radius);
    const QFont font = AppFont::font(m.textSize, AppFont::Weight::medium);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const double baseline = std::round((m.height + metrics.capHeight()) / 2);
    painter.drawText(QPointF((width() - metrics.horizontalAdvance(m_key.name)) / 2, baseline), m_key.name);
}

QWidget* KeyCap::row(const std::vector<Key>& keys, Size size)
{
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(size == Size::row ? 4 : 3);
    for (const Key& key : keys)
        layout->addWidget(new KeyCap(key, size));
    layout->addStretch();
    return holder;
}

QWidget* KeyCap::sentence(const std::vector<Part>& parts, Size size)
{
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (const Part& part : parts) {
        if (const auto* text = std::get_if<QString>(&part)) {
            auto* label = new QLabel(*text);
            label->setFont(tolva::font(TextStyle::body));
            label->setStyleSheet(QStringLiteral("color: white"));
            layout->addWidget(label);
        } else {
            for (const Key& key : std::get<std::vector<Key>>(part))
                layout->addWidget(new KeyCap(key, size), 0, Qt::AlignVCenter);
        }
    }
    layout->addStretch();
    return holder;
}

} // namespace tolva
