/*
 * Wraps ICU's C interface for regular expressions. An expression is compiled once, and every
 * search or whole match then runs on a private clone of it. Finding all matches repeats the single
 * search from a moving offset, and replacing builds on that list. Once compiled, an ICU error
 * while matching counts as no match.
 */
#include "base/Regex.h"

#include <unicode/uregex.h>

namespace tolva {
namespace {

// Both sides use UTF-16 code units, so ICU's offsets are also positions in the view. No copy is
// made here, so the text must outlive its use.
const UChar* icu(QStringView text) { return reinterpret_cast<const UChar*>(text.utf16()); }

} // namespace

void Regex::Closer::operator()(URegularExpression* re) const { uregex_close(re); }

Regex::Regex(URegularExpression* compiled) : m_compiled(compiled) {}
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

Result<Regex> Regex::make(QStringView pattern, Case sensitivity)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    const uint32_t flags = sensitivity == Case::insensitive ? UREGEX_CASE_INSENSITIVE : 0;
    URegularExpression* re = uregex_open(icu(pattern), static_cast<int32_t>(pattern.size()), flags, &where, &status);
    if (U_FAILURE(status))
        return failure(Error::plain(QStringLiteral("bad expression at %1: %2")
                                        .arg(where.offset)
                                        .arg(QString::fromLatin1(u_errorName(status)))));
    return Regex(re);
}

QString Regex::escape(QStringView literal)
{
    QString out;
    out.reserve(literal.size() * 2);
    for (QChar c : literal) {
        // Letters and digits must stay bare, because a backslash would give some of them a
        // meaning, as in \d or \b. "a.b" becomes "a\.b".
        if (c.isLetterOrNumber() || c.isSpace() || c.unicode() > 127) {
            out += c;
        } else {
            out += QLatin1Char('\\');
            out += c;
        }
    }
    return out;
}

std::optional<Regex::Match> Regex::find(QStringView text, qsizetype from) const
{
    UErrorCode status = U_ZERO_ERROR;
    // Each search works on its own clone: a compiled expression carries its matcher's state.
    std::unique_ptr<URegularExpression, Closer> re(uregex_clone(m_compiled.get(), &status));
    if (U_FAILURE(status))
        return std::nullopt;
    uregex_setText(re.get(), icu(text), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status) || !uregex_find(re.get(), static_cast<int32_t>(from), &status) || U_FAILURE(status))
        return std::nullopt;
    Match match;
    match.start = uregex_start(re.get(), 0, &status);
    match.end = uregex_end(re.get(), 0, &status);
    const int32_t groups = uregex_groupCount(re.get(), &status);
    for (int32_t g = 1; g <= groups; ++g)
        match.groups.emplace_back(uregex_start(re.get(), g, &status), uregex_end(re.get(), g, &status));
    // ICU calls do nothing once the status holds a failure, so one check covers all the offsets
    // read above.
    if (U_FAILURE(status))
        return std::nullopt;
    return match;
}

std::vector<Regex::Match> Regex::findAll(QStringView text) const
{
    std::vector<Match> out;
    qsizetype from = 0;
    // The end of the text is a valid start too, since an empty match can stand there.
    while (from <= text.size()) {
        auto match = find(text, from);
        if (!match)
            break;
        // After an empty match the search moves on by one unit, or it would find the same match
        // forever. With a* on "baa" the matches are (0, 0), (1, 3) and (3, 3).
        from = match->end > match->start ? match->end : match->end + 1;
        out.push_back(std::move(*match));
    }
    return out;
}

bool Regex::matchesWhole(QStringView text) const
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<URegularExpression, Closer> re(uregex_clone(m_compiled.get(), &status));
    if (U_FAILURE(status))
        return false;
    uregex_setText(re.get(), icu(text), static_cast<int32_t>(text.size()), &status);
    const bool whole = uregex_matches(re.get(), 0, &status);
    return U_SUCCESS(status) && whole;
}

// Matches come in order and never overlap, so the text between them is copied as it goes.
// Replacing [0-9]+ with "#" in "a1b22" gives "a#b#".
QString Regex::replaceAll(QStringView text, QStringView replacement) const
{
    QString out;
    qsizetype copied = 0;
    for (const Match& match : findAll(text)) {
        out += text.mid(copied, match.start - copied);
        out += replacement;
        copied = match.end;
    }
    out += text.mid(copied);
    return out;
}

} // namespace tolva
