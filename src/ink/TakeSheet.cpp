/*
 * Draws a take as a single PNG in three passes. The timeline's items become rows with known
 * heights, the heights add up to the sheet, and the rows are then painted at a scale that keeps
 * the picture within bounds. Measuring and painting must agree on every distance, because a row's
 * height alone decides where the next one begins. Sizes are in points until `draw` applies the
 * scale, so a retry at a smaller scale reuses the same rows.
 */
#include "ink/TakeSheet.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/SerialQueue.h"
#include "ink/ImageFile.h"
#include "ink/Timeline.h"
#include "records/CaptureMeta.h"

#include <QBuffer>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>
#include <variant>

namespace tolva::TakeSheet {
namespace {

// The text width is the sheet less both margins: 640 - 2 * 32 = 576.
constexpr double sheetWidth = 640, margin = 32, textWidth = 576, lineHeight = 27;
constexpr qsizetype maxBytes = 4'500'000;

QFont sheetFont()
{
    // The app's font, as its windows have it: the desktop's font for ordinary text.
    static const QString family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    QFont font(family);
    font.setPixelSize(17);
    font.setWeight(QFont::Normal);
    return font;
}

struct Row {
    std::variant<QString, QImage> content;
    QSizeF drawn; // a still's size in points
    double height = 0;
};

/// Lays the text out at the sheet's width with the fixed line height; gives the line count.
int layoutLines(QTextLayout& layout)
{
    layout.setFont(sheetFont());
    layout.beginLayout();
    int lines = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(textWidth);
        // Each line sits in the middle of its 27 point slot, whatever height the font gives it.
        line.setPosition(QPointF(0, lines * lineHeight + (lineHeight - line.height()) / 2));
        ++lines;
    }
    layout.endLayout();
    // At least one line, so a row without text still takes up space.
    return std::max(lines, 1);
}

// A mark whose crop is unnamed, outside the folder or unreadable gets no row, so the result may
// hold no still at all; `make` checks for that.
std::vector<Row> layout(const std::vector<Timeline::Item>& items, const Path& dir)
{
    std::vector<Row> rows;
    for (const auto& item : items) {
        if (const auto* said = std::get_if<Timeline::Said>(&item)) {
            QTextLayout text(said->text);
            const int lines = layoutLines(text);
            // The 18 extra points are split by `draw`, 9 above the text and 9 below.
            rows.push_back({said->text, {}, std::max(lineHeight, std::ceil(lines * lineHeight)) + 18});
            continue;
        }
        const auto& mark = std::get<Timeline::Mark>(item);
        const auto file = Files::fileInside(dir, mark.crop);
        const QImage image = !mark.crop.isEmpty() && file ? ImageFile::read(*file) : QImage();
        if (image.isNull())
            continue;
        // Two image pixels count as one point. The still then shrinks to fit 558 by 560 but is not
        // enlarged: 800 by 2240 pixels are 400 by 1120 points, and s = 0.5 draws them at 200 by
        // 560. 558 is the text width less the card's padding of 9 on either side.
        const double w = image.width() / 2.0, h = image.height() / 2.0;
        const double s = std::min({558 / w, 560 / h, 1.0});
        const QSizeF drawn(std::floor(w * s), std::floor(h * s));
        // The 49 points added are 9 above the card, 18 of padding inside it and 22 below, matching
        // the offsets in `draw`.
        rows.push_back({image, drawn, drawn.height() + 9 + 16 + 2 + 22});
    }
    return rows;
}

std::optional<Sheet> draw(const std::vector<Row>& rows, double height, double scale)
{
    const int pw = int(std::ceil(sheetWidth * scale)), ph = int(std::ceil(height * scale));
    if (pw <= 0 || ph <= 0)
        return std::nullopt;
    QImage image(pw, ph, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.fill(QColor(26, 26, 26));
    {
        // The painter lives in its own block because it must be finished with the image before the
        // image is saved.
        QPainter p(&image);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
        p.scale(scale, scale);
        double y = margin;
        for (const Row& row : rows) {
            if (const auto* text = std::get_if<QString>(&row.content)) {
                QTextLayout layout(*text);
                // Laid out again with the same function that measured the row, so the line breaks
                // match the height reserved for it.
                layoutLines(layout);
                p.setPen(Qt::white);
                layout.draw(&p, QPointF(margin, y + 9));
            } else {
                const QImage& still = std::get<QImage>(row.content);
                const QRectF card(margin, y + 9, row.drawn.width() + 18, row.drawn.height() + 18);
                QPainterPath outer;
                outer.addRoundedRect(card, 14, 14);
                p.fillPath(outer, QColor(255, 255, 255, 10));
                p.setPen(QPen(QColor(255, 255, 255, 20), 1));
                // Moved in by half the pen's width, so the 1 point outline falls within the card;
                // the radius shrinks by the same amount.
                p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 13.5, 13.5);
                const QRectF target(margin + 9, y + 18, row.drawn.width(), row.drawn.height());
                QPainterPath clip;
                clip.addRoundedRect(target, 8, 8);
                // The rounded clip holds for this still only; without the restore it would hide
                // the rows that follow.
                p.save();
                p.setClipPath(clip);
                p.drawImage(target, still);
                p.restore();
            }
            y += row.height;
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    return Sheet{png, pw, ph};
}

} // namespace

// A pending transcript holds the sheet back, since its words would be absent; a folder without
// readable metadata is not held back. Marks without a crop name are passed over, but one named
// crop that does not exist is enough to say no.
bool ready(const Path& dir)
{
    const auto session = Json::readObject(Paths::join(dir, QStringLiteral("session.json")));
    if (!session)
        return false;
    const QJsonArray marks = session->value(QLatin1String("annotations")).toArray();
    if (marks.isEmpty())
        return false;
    if (const auto meta = Json::readObject(CaptureMeta::path(dir)))
        if (meta->value(QLatin1String("transcript")).toString() == QLatin1String("pending"))
            return false;
    for (const QJsonValue& v : marks) {
        if (!v.isObject())
            return false;
        const QString crop = v.toObject().value(QLatin1String("crop")).toString();
        if (crop.isEmpty())
            continue;
        // A crop named outside the folder counts as missing.
        const auto file = Files::fileInside(dir, crop);
        if (!file || !Files::exists(*file))
            return false;
    }
    return true;
}

std::optional<Sheet> make(const Path& dir)
{
    if (isMainThread())
        return std::nullopt; // drawing a tall picture would hold up the interface
    const auto session = Json::readObject(Paths::join(dir, QStringLiteral("session.json")));
    if (!session)
        return std::nullopt;
    const QJsonArray marks = session->value(QLatin1String("annotations")).toArray();
    const QString status =
        Json::readObject(CaptureMeta::path(dir)).value_or(QJsonObject()).value(QLatin1String("transcript")).toString();
    const std::vector<Row> rows = layout(Timeline::items(dir, status, marks), dir);
    if (std::none_of(rows.begin(), rows.end(), [](const Row& r) { return std::holds_alternative<QImage>(r.content); }))
        return std::nullopt;
    double height = 2 * margin;
    for (const Row& r : rows)
        height += r.height;
    // At most 2 pixels per point and about 8000 pixels high: a sheet of 4000 points gets 2, one of
    // 10000 gets 0.8.
    double scale = std::min(8000 / height, 2.0);
    // A PNG over `maxBytes` is drawn again at four fifths of the scale: 2, 1.6, 1.28, 1.024. If
    // the fourth is still too large, there is no sheet.
    for (int attempt = 0; attempt < 4; ++attempt, scale *= 0.8) {
        auto sheet = draw(rows, height, scale);
        if (!sheet)
            return std::nullopt;
        if (sheet->png.size() <= maxBytes)
            return sheet;
    }
    return std::nullopt;
}

} // namespace tolva::TakeSheet
