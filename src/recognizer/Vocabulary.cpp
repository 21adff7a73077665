/*
 * Keeps four parallel lists indexed by token id: text, word start, whether it is text, and script.
 * Loading turns the JSON map of piece to id into a list in id order, and `fromPieces` derives the
 * rest from it. The script is worked out once per token, so building a language's mask is one
 * comparison for each.
 */
#include "Vocabulary.h"

#include "base/Files.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tolva::recognizer {

namespace {

const QChar wordMark(0x2581); // "▁"

// Judges by letters alone: "12," gives None, "don't" gives Latin, and a piece mixing Latin with
// Cyrillic gives Other.
Script classify(const QString& text)
{
    Script found = Script::None;
    for (const QChar c : text) {
        if (!c.isLetter())
            continue;
        Script s = Script::Other;
        switch (c.script()) {
        case QChar::Script_Latin: s = Script::Latin; break;
        case QChar::Script_Cyrillic: s = Script::Cyrillic; break;
        case QChar::Script_Greek: s = Script::Greek; break;
        default: break;
        }
        if (found == Script::None)
            found = s;
        else if (found != s)
            return Script::Other;
    }
    return found;
}

} // namespace

Vocabulary Vocabulary::fromPieces(const std::vector<QString>& pieces)
{
    Vocabulary v;
    for (const auto& piece : pieces) {
        // More than two characters are needed, so a literal "<>" stays text while a piece such as
        // "<x>" becomes a control token with empty text.
        const bool control = piece.size() > 2 && piece.startsWith(QLatin1Char('<')) && piece.endsWith(QLatin1Char('>'));
        // Taken from the raw piece, as the mark is stripped next: "▁the" becomes "the" with a word
        // start. A bare "▁" ends as empty text that still starts a word, a case
        // `TdtDecoder::words` handles.
        const bool starts = piece.startsWith(wordMark);
        QString text = control ? QString() : piece;
        text.replace(wordMark, QLatin1Char(' '));
        text = text.trimmed();
        v.m_text.push_back(text);
        v.m_startsWord.push_back(starts);
        v.m_isText.push_back(!control);
        v.m_script.push_back(classify(text));
    }
    return v;
}

Result<Vocabulary> Vocabulary::load(const QString& path)
{
    const auto bytes = Files::read(path);
    if (!bytes)
        return failure(bytes.error());
    // JSON that does not parse gives an empty object here, so it ends in the same failure as a
    // file without the map.
    const auto doc = QJsonDocument::fromJson(*bytes);
    const auto vocab = doc.object().value(QLatin1String("model")).toObject().value(QLatin1String("vocab")).toObject();
    if (vocab.isEmpty())
        return failure(Error::plain(path + QStringLiteral(": no vocabulary in it")));
    std::vector<QString> pieces(static_cast<std::size_t>(vocab.size()));
    for (auto it = vocab.begin(); it != vocab.end(); ++it) {
        // A value that is not a whole number becomes -1 and is refused, which keeps the index
        // below within `pieces`.
        const auto id = it.value().toInteger(-1);
        if (id < 0 || id >= vocab.size())
            return failure(Error::plain(path + QStringLiteral(": token ids are not contiguous")));
        pieces[static_cast<std::size_t>(id)] = it.key();
    }
    return fromPieces(pieces);
}

Script Vocabulary::scriptOf(const QString& language)
{
    // Codes are matched exactly: "ru" is found, while "ru-RU" would fall through to Latin.
    static const QStringList cyrillic{QStringLiteral("bg"), QStringLiteral("ru"), QStringLiteral("uk"),
                                      QStringLiteral("be"), QStringLiteral("sr"), QStringLiteral("mk")};
    if (cyrillic.contains(language))
        return Script::Cyrillic;
    if (language == QLatin1String("el"))
        return Script::Greek;
    return Script::Latin;
}

std::vector<bool> Vocabulary::allowedFor(const QString& language) const
{
    // This is never None or Other, so tokens of mixed or other scripts are ruled out for every
    // language. Control tokens have empty text, hence script None, and stay allowed.
    const Script own = scriptOf(language);
    std::vector<bool> allowed(m_text.size());
    for (std::size_t i = 0; i < m_text.size(); ++i)
        allowed[i] = m_script[i] == Script::None || m_script[i] == own;
    return allowed;
}

} // namespace tolva::recognizer
