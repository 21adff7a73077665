#pragma once

#include "platform/TextRecognizer.h"

namespace tolva {

/// Text recognition with Tesseract's English model, one engine per call so that calls may run side by side.
class TesseractText final : public TextRecognizer {
public:
    [[nodiscard]] Result<std::vector<RecognizedLine>> recognize(const QImage& image) override;
};

} // namespace tolva
