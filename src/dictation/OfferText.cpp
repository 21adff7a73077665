/*
 * Builds the wording for pasting and copying a take, cutting long app names by grapheme so that no
 * visible character is split.
 */
#include "dictation/OfferText.h"

#include "base/Text.h"

namespace tolva::OfferText {

QString shortened(const QString& name)
{
    const QStringList characters = Text::graphemes(name);
    // A cut name has 12 + 1 + 11 = 24 characters, so even one of 25 gets shorter.
    if (characters.size() < 25)
        return name;
    return characters.mid(0, 12).join(QString()) + QStringLiteral("\u2026") +
           characters.mid(characters.size() - 11).join(QString());
}

QString pasteHint(const PasteField& field)
{
    if (const auto app = field.app(); app && !app->name().isEmpty())
        return QStringLiteral("Paste into ") + shortened(app->name());
    return QStringLiteral("Paste");
}

QString copyText(const QString& text, const std::optional<Path>& dir, bool hasInk)
{
    if (hasInk && dir)
        return text + QStringLiteral("\n\nDrawn during this capture: ") + *dir;
    return text;
}

} // namespace tolva::OfferText
