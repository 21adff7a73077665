// The clean-up reads whatever the recogniser heard, and the dictionary's spellings the person typed.
#include "FuzzFolder.h"
#include "FuzzInput.h"
#include "cleanup/Cleanup.h"

#include <optional>

using namespace tolva;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    (void)fuzz::folder(); // no dictionary of the person's
    if (size == 0)
        return 0;
    // The first byte picks the language, the rest is the text.
    static const std::optional<QString> locales[] = {std::nullopt, QStringLiteral("en_US"), QStringLiteral("de_DE"),
                                                     QString()};
    const auto& locale = locales[data[0] % std::size(locales)];
    const QString text = QString::fromUtf8(fuzz::bytes(data + 1, size - 1));

    const auto traced = Cleanup::traced(text, locale);
    fuzz::check(traced.text.isValidUtf16(), "the clean-up never splits a character");
    const auto off = Cleanup::traced(text, locale, Cleanup::Switch::off);
    fuzz::check(off.text.isValidUtf16(), "the dictionary step never splits a character");
    const auto corrected = Cleanup::correct(text);
    fuzz::check(corrected.text.isValidUtf16(), "a take-back never splits a character");
    return 0;
}
