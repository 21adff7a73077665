/*
 * Supplies fixed surface colours and the sizes, line heights and fonts of the text styles. The
 * text functions all read one private table, so a change to a style's entry reaches its size, line
 * height and fonts together.
 */
#include "ui/kit/Look.h"

#include "settings/Theme.h"
#include "ui/kit/Colors.h"

namespace tolva {

QColor Look::well() { return QColor::fromRgbF(0.239f, 0.239f, 0.239f, 1.0f); }
QColor Look::sidebar() { return QColor::fromRgbF(0.078f, 0.078f, 0.078f, 1.0f); }
QColor Look::navSelected() { return QColor::fromRgbF(0.189f, 0.189f, 0.189f, 1.0f); }
// White at 4 % opacity, so it lightens whatever lies behind it instead of hiding it; wellSoft does
// the same at 8 %.
QColor Look::groupFill() { return QColor::fromRgbF(1, 1, 1, 0.04f); }
QColor Look::wellSoft() { return QColor::fromRgbF(1, 1, 1, 0.08f); }
QColor Look::focusRing() { return withAlpha(Theme::blue, 0.7); }

namespace {

struct StyleMetrics {
    double size;
    double lineHeight;
    AppFont::Weight weight;
};

StyleMetrics metrics(TextStyle style)
{
    switch (style) {
    case TextStyle::display: return {28, 32, AppFont::Weight::semibold};
    case TextStyle::reading: return {15, 24, AppFont::Weight::regular};
    case TextStyle::heading: return {13, 18, AppFont::Weight::semibold};
    case TextStyle::body: return {13, 18, AppFont::Weight::regular};
    case TextStyle::caption: return {11, 14, AppFont::Weight::regular};
    }
    // Reached only by a value outside the enumeration, which then gets the body metrics.
    return {13, 18, AppFont::Weight::regular};
}

} // namespace

double size(TextStyle style) { return metrics(style).size; }
double lineHeight(TextStyle style) { return metrics(style).lineHeight; }
QFont font(TextStyle style) { return AppFont::font(metrics(style).size, metrics(style).weight); }
// Takes only the size from the table: a medium heading is 13 in medium weight, not semibold.
QFont medium(TextStyle style) { return AppFont::font(metrics(style).size, AppFont::Weight::medium); }

} // namespace tolva
