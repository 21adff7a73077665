/*
 * Turns an image into lines of text with their places. The image is made grey, enlarged when it is
 * low, and read by an engine that lives for this one call; the result iterator is then walked line
 * by line. Boxes come out as fractions of the image, so the enlargement does not show in them.
 */
#include "linux/ocr/TesseractText.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>

namespace tolva {

Result<std::vector<RecognizedLine>> TesseractText::recognize(const QImage& source)
{
    if (source.isNull() || source.width() < 1 || source.height() < 1)
        return failure({QStringLiteral("ocr"), 1, QStringLiteral("no image")});
    // Screen text is small: Tesseract reads it best at about twice its size, in grey.
    QImage image = source.convertToFormat(QImage::Format_Grayscale8);
    // A height of 599 is doubled to 1198, while 600 stays as it is.
    const double scale = image.height() < 600 ? 2.0 : 1.0;
    if (scale != 1.0)
        image = image.scaled(int(image.width() * scale), int(image.height() * scale), Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
        return failure({QStringLiteral("ocr"), 2, QStringLiteral("the English text model is missing")});
    api.SetPageSegMode(tesseract::PSM_AUTO);
    // One byte per pixel; the row stride is passed separately because QImage pads its rows to four
    // bytes.
    api.SetImage(image.constBits(), image.width(), image.height(), 1, int(image.bytesPerLine()));
    api.SetSourceResolution(144);
    if (api.Recognize(nullptr) != 0)
        return failure({QStringLiteral("ocr"), 3, QStringLiteral("text recognition failed")});
    std::vector<RecognizedLine> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it)
        return lines;
    // `continue` in a do-while still evaluates the condition, so a skipped line moves the iterator
    // on.
    do {
        std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
        if (!text)
            continue;
        const QString line = QString::fromUtf8(text.get()).trimmed();
        int left = 0, top = 0, right = 0, bottom = 0;
        if (line.isEmpty() || !it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
            continue;
        const double w = image.width(), h = image.height();
        // Divides by the size of the enlarged image: left = 400 in an 800 pixel image doubled to
        // 1600 gives 0.25, the same as 200 / 800.
        lines.push_back({QRectF(left / w, top / h, (right - left) / w, (bottom - top) / h), line});
    } while (it->Next(tesseract::RIL_TEXTLINE));
    api.End();
    return lines;
}

} // namespace tolva
