#include "ui/kit/AppFont.h"

#include <QFontDatabase>
#include <QHash>

#include <algorithm>
#include <mutex>

namespace tolva {
namespace {

QFont::Weight qtWeight(AppFont::Weight weight)
{
    switch (weight) {
    case AppFont::Weight::regular: return QFont::Normal;
    case AppFont::Weight::medium: return QFont::Medium;
    case AppFont::Weight::semibold: return QFont::DemiBold;
    }
    return QFont::Normal;
}

} // namespace

QString AppFont::family()
{
    // The desktop's own font, read once: the family its settings name for ordinary text.
    static const QString family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return family;
}

QFont AppFont::font(double size, Weight weight)
{
    static std::mutex lock;
    static QHash<QString, QFont> made;
    const QString key = QString::number(size, 'g', 17) + QLatin1Char(' ') + QString::number(static_cast<int>(weight));
    const std::lock_guard guard(lock);
    if (const auto found = made.constFind(key); found != made.constEnd())
        return *found;
    QFont font(family());
    // The design's sizes are in device-independent pixels, as our windows are laid out, not in typographic points.
    font.setPixelSize(std::max(1, qRound(size)));
    font.setWeight(qtWeight(weight));
    // Hinting off keeps the shapes at small sizes and makes the widths the same at every scale.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    // The character variant that gives the lower-case l its tail, where the font has one.
    font.setFeature(QFont::Tag("cv06"), 1);
#endif
    made.insert(key, font);
    return font;
}

} // namespace tolva
