/*
 * Passes a plain word through and wraps any other in single quotes.
 */
#include "agents/ShellQuote.h"

#include <algorithm>

namespace tolva {
namespace {

bool isPlain(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
        return true;
    return QStringView(u"/._-+,:@").contains(c);
}

} // namespace

QString shellQuoted(const QString& word)
{
    // all_of holds for an empty word, which would vanish from the command line unquoted.
    if (!word.isEmpty() && std::all_of(word.begin(), word.end(), isPlain))
        return word;
    QString quoted = word;
    // Closes the quote, adds an escaped one and reopens: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace tolva
