#include "shaping/LanguageGuess.h"

#include <cld2/public/compact_lang_det.h>

namespace tolva {

std::optional<QString> LanguageGuess::confident(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    CLD2::Language languages[3];
    int percents[3] = {0, 0, 0};
    int textBytes = 0;
    bool reliable = false;
    CLD2::DetectLanguageSummary(utf8.constData(), static_cast<int>(utf8.size()), true, languages, percents, &textBytes,
                                &reliable);
    const CLD2::Language top = languages[0];
    if (!reliable || top == CLD2::UNKNOWN_LANGUAGE || top == CLD2::TG_UNKNOWN_LANGUAGE || percents[0] < 90)
        return std::nullopt;
    QString code = QString::fromLatin1(CLD2::LanguageCode(top));
    if (code == u"nn" || code == u"no")
        code = QStringLiteral("nb");
    return code;
}

} // namespace tolva
