/*
 * Turns the word list and its entries into regex rules, finds where they match a text and writes
 * the spellings in. Rules are sorted with the longest phrases first, and matching lets the earlier
 * rule keep a contested stretch, so that order decides which rule wins. Matching runs on a folded
 * copy when the text is not ASCII, and positions are mapped back before anything is replaced. The
 * rules in force are cached with their fingerprint, and both are rebuilt when the stamp of either
 * source file changes.
 */
#include "dictionary/SpellingRules.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Text.h"
#include "dictionary/TextPieces.h"

#include <QSet>

#include <algorithm>
#include <mutex>

namespace tolva::WordRules {
using namespace TextPieces;

namespace {

bool isApostrophe(QChar c) { return c == QLatin1Char('\'') || c == QChar(0x2019); }

bool isAsciiWordCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

// What every match of a piece must contain, for ASCII pieces: the piece as a whole word when it is made of
// letters and digits only (its neighbours are boundaries), else its longest run without an apostrophe.
std::optional<std::pair<QString, bool>> hintOf(const QString& piece)
{
    if (!isAscii(piece))
        return std::nullopt;
    if (std::all_of(piece.begin(), piece.end(), isAsciiWordCharacter))
        return std::pair(piece.toLower(), true);
    // Apostrophes are left out because the pattern accepts either form of them. "don't" has the
    // runs "don" and "t", and "don" becomes the hint, to be found anywhere in the text rather than
    // as a whole word.
    QString best;
    QString run;
    for (const QChar c : piece) {
        if (isApostrophe(c)) {
            if (run.size() > best.size())
                best = run;
            run.clear();
        } else {
            run += c;
        }
    }
    if (run.size() > best.size())
        best = run;
    if (best.isEmpty())
        return std::nullopt;
    return std::pair(best.toLower(), false);
}

// The lower-cased words of an ASCII text, split at everything but letters and digits.
QSet<QString> asciiWords(const QString& lowered)
{
    QSet<QString> out;
    qsizetype start = -1;
    // The loop goes one step past the end so that a word reaching the end of the text is closed
    // too.
    for (qsizetype i = 0; i <= lowered.size(); ++i) {
        const bool word = i < lowered.size() && isAsciiWordCharacter(lowered[i]);
        if (word && start < 0)
            start = i;
        if (!word && start >= 0) {
            out.insert(lowered.mid(start, i - start));
            start = -1;
        }
    }
    return out;
}

std::optional<Rule> makeRule(const QString& heard, const QString& written)
{
    // The phrase is folded because the text is folded before the search. A blank phrase, or a
    // pattern that does not compile, gives no rule, and rules() leaves the pair out.
    const QStringList pieces = splitAtWhitespace(fold(heard));
    if (pieces.isEmpty())
        return std::nullopt;
    QStringList patterns;
    for (const QString& piece : pieces) {
        QString pattern;
        for (const QChar c : piece)
            pattern += isApostrophe(c) ? QStringLiteral("['’]") : Regex::escape(QStringView(&c, 1));
        patterns.append(pattern);
    }
    // Pieces may be parted by white space with a comma before it, so "tol, va" matches "tol va". A
    // match must not touch letters or digits, nor end before an apostrophe and a letter, except a
    // final "s": "tolva" matches in "Tolva's" and leaves the "'s" in place, but "don" does not
    // match in "don't".
    const QString pattern = QStringLiteral("(?<![\\p{L}\\p{N}'’])") + patterns.join(QStringLiteral(",?\\s+")) +
                            QStringLiteral("(?![\\p{L}\\p{N}])(?!['’](?!s\\b)\\p{L})");
    auto compiled = Regex::make(pattern, Regex::Case::insensitive);
    if (!compiled)
        return std::nullopt;
    Rule rule{heard, written, std::make_shared<const Regex>(std::move(*compiled)), {}};
    for (const QString& piece : pieces)
        if (auto hint = hintOf(piece))
            rule.hints.push_back(std::move(*hint));
    return rule;
}

int spacePieceCount(const QString& phrase)
{
    return static_cast<int>(phrase.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
}

bool opensSentence(QStringView before)
{
    // Spaces and tabs before the match are skipped. "Done. " opens a sentence, "and " does not,
    // and an empty start does.
    qsizetype end = before.size();
    while (end > 0 && (before[end - 1] == QLatin1Char(' ') || before[end - 1] == QLatin1Char('\t')))
        --end;
    if (end == 0)
        return true;
    const QChar last = before[end - 1];
    return last == QLatin1Char('.') || last == QLatin1Char('!') || last == QLatin1Char('?');
}

// Spellings are compared folded; the folded copy remembers, for each of its units, which input character
// (UTF-16 start and end) it came from.
struct Folded {
    QString text;
    std::vector<std::pair<qsizetype, qsizetype>> source;
};

Folded foldedCopy(QStringView text)
{
    Folded out;
    qsizetype at = 0;
    for (const QString& character : Text::graphemes(text)) {
        const QString folded = fold(character);
        // A character that folds to several units gives each of them its whole range: if the one
        // at 3 to 4 becomes two units, both hold (3, 4). matches() tells from equal starts that a
        // match cuts a character.
        for (qsizetype i = 0; i < folded.size(); ++i)
            out.source.emplace_back(at, at + character.size());
        out.text += folded;
        at += character.size();
    }
    return out;
}

struct Cached {
    QString key;
    std::vector<Rule> rules;
    std::optional<QString> fingerprint;
};

std::mutex& cacheMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Read and changed only while cacheMutex() is held.
std::optional<Cached>& cache()
{
    static std::optional<Cached> cached;
    return cached;
}

// A file that is missing still has a stamp, with "none" for the time, so creating or deleting a
// file changes the key as an edit does.
QString fileStamp(const Path& path)
{
    const auto time = Files::modificationTime(path);
    const auto size = Files::size(path);
    return path + QLatin1Char('@') + (time ? QString::fromLatin1(Json::formatNumber(*time)) : QStringLiteral("none")) +
           QLatin1Char('#') + (size ? QString::number(*size) : QString());
}

std::pair<std::vector<Rule>, std::optional<QString>> inForce()
{
    // The stamps are taken before the files are read. If a file is rewritten in between, the new
    // rules are kept under the old key, and the next call sees a different stamp and builds again.
    const QString key = fileStamp(WordList::file()) + QLatin1Char('|') + fileStamp(file());
    std::lock_guard lock(cacheMutex());
    if (cache() && cache()->key == key)
        return {cache()->rules, cache()->fingerprint};
    // Built with the lock held, so threads that arrive meanwhile wait and then use this result
    // instead of loading the files themselves.
    std::vector<Rule> built = rules(WordList::load(), load().words);
    auto print = fingerprint(built);
    cache() = Cached{key, built, print};
    return {std::move(built), std::move(print)};
}

} // namespace

std::vector<Rule> rules(const std::vector<WordList::Word>& words, const Entries& entries)
{
    std::vector<Rule> out;
    for (const WordList::Word& word : words) {
        const Entry* entry = nullptr;
        // An entry counts only while it was made for the word's present spelling. After the word
        // is edited, its old variants no longer give rules.
        if (auto it = entries.find(word.id); it != entries.end() && it->second.spelling == word.word)
            entry = &it->second;
        std::vector<std::pair<QString, QString>> pairs;
        // The entry decides about restoring case when there is one; without it, only a spelling
        // with a space gets such a rule.
        if (entry ? entry->recase : word.word.contains(QLatin1Char(' ')))
            pairs.emplace_back(word.word, word.word);
        if (entry) {
            for (const Variant& v : entry->variants) {
                if (v.kind != QLatin1StringView("safe"))
                    continue;
                // The heard key stands in as the phrase when no display forms were kept.
                if (v.forms.isEmpty())
                    pairs.emplace_back(v.heard, word.word);
                for (const QString& form : v.forms)
                    pairs.emplace_back(form, word.word);
            }
            // Learned pairs bring their own written text, which need not be the word itself.
            if (entry->learned)
                for (const Learned& p : *entry->learned)
                    pairs.emplace_back(p.heard, p.written);
        }
        for (const auto& [heard, written] : pairs)
            if (auto rule = makeRule(heard, written))
                out.push_back(std::move(*rule));
    }
    // More words come first, then more characters. The sort is stable, so equal phrases keep the
    // word list's order, and with it the same winner and the same fingerprint.
    std::stable_sort(out.begin(), out.end(), [](const Rule& a, const Rule& b) {
        const int pa = spacePieceCount(a.phrase);
        const int pb = spacePieceCount(b.phrase);
        if (pa != pb)
            return pa > pb;
        return Text::graphemeCount(a.phrase) > Text::graphemeCount(b.phrase);
    });
    return out;
}

std::vector<Match> matches(QStringView text, const std::vector<Rule>& rules)
{
    std::vector<Match> accepted;
    if (rules.empty())
        return accepted;
    const bool ascii = isAscii(text);
    const Folded folded = ascii ? Folded{} : foldedCopy(text);
    const QStringView searched = ascii ? text : QStringView(folded.text);
    // Hints are compared as plain lower-case strings, so they are used only when the searched text
    // is ASCII. Otherwise each rule runs its regex.
    const bool hintable = isAscii(searched);
    const QString lowered = hintable ? searched.toString().toLower() : QString();
    const QSet<QString> present = hintable ? asciiWords(lowered) : QSet<QString>();
    for (const Rule& rule : rules) {
        // One missing hint rules the match out, since every piece must occur. This spares most
        // regex searches on a long list of rules.
        const bool cannotMatch = hintable && std::any_of(rule.hints.begin(), rule.hints.end(), [&](const auto& h) {
                                     return h.second ? !present.contains(h.first) : !lowered.contains(h.first);
                                 });
        if (cannotMatch)
            continue;
        for (const Regex::Match& m : rule.regex->findAll(searched)) {
            qsizetype start = m.start;
            qsizetype end = m.end;
            if (!ascii) {
                const auto& source = folded.source;
                if (end - start < 1 || end > static_cast<qsizetype>(source.size()))
                    continue;
                // A match that begins or ends inside a folded character is passed over, because no
                // input position corresponds to it.
                if (start > 0 && source[start].first == source[start - 1].first)
                    continue;
                if (end < static_cast<qsizetype>(source.size()) && source[end - 1].first == source[end].first)
                    continue;
                const qsizetype from = source[start].first;
                // The end is read through the last matched unit before `start` is changed, since
                // the indexes still refer to the folded text.
                end = source[end - 1].second;
                start = from;
            }
            const bool overlaps = std::any_of(accepted.begin(), accepted.end(), [&](const Match& a) {
                // Ranges exclude their end, so matches that only touch are both kept: 0 to 3 and 3
                // to 5 do not overlap.
                return start < a.start + a.length && a.start < end;
            });
            if (!overlaps)
                accepted.push_back({start, end - start, rule.written});
        }
    }
    // Matches were gathered rule by rule, but replaced() copies the text from left to right and
    // needs them in text order.
    std::sort(accepted.begin(), accepted.end(), [](const Match& a, const Match& b) { return a.start < b.start; });
    for (Match& m : accepted) {
        // A lower-case spelling takes a capital only where the heard text had one at a sentence
        // start: with "tolva" as the spelling, "Done. Tol va runs" gives "Done. Tolva runs".
        if (!m.written.isEmpty() && startsLower(m.written) && startsUpper(text.mid(m.start, m.length)) &&
            opensSentence(text.left(m.start)))
            m.written = capitalised(m.written);
    }
    return accepted;
}

Replaced replaced(QStringView text, const std::vector<Rule>& rules)
{
    if (rules.empty())
        return {text.toString(), {}};
    Replaced out;
    qsizetype cursor = 0;
    for (const Match& m : matches(text, rules)) {
        out.text += text.mid(cursor, m.start - cursor);
        out.text += m.written;
        const QString heard = text.mid(m.start, m.length).toString();
        // A match already written correctly is not reported as a change, though it has kept
        // shorter rules off its stretch.
        if (heard != m.written)
            out.changes.push_back({heard, m.written});
        cursor = m.start + m.length;
    }
    out.text += text.mid(cursor);
    return out;
}

QString apply(QStringView text, const std::vector<Rule>& rules) { return replaced(text, rules).text; }

std::vector<Rule> current() { return inForce().first; }

QString apply(QStringView text) { return replaced(text, current()).text; }

std::optional<QString> currentFingerprint() { return inForce().second; }

// The result depends on the order of the rules. The heard phrase is folded and lower-cased first,
// so a change of its case alone does not count, while the written text is taken exactly.
std::optional<QString> fingerprint(const std::vector<Rule>& rules)
{
    if (rules.empty())
        return std::nullopt;
    quint64 hash = 0xcbf29ce484222325ULL;
    const auto feed = [&hash](const QByteArray& bytes) {
        for (const char c : bytes) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 0x100000001b3ULL;
        }
    };
    for (const Rule& rule : rules) {
        feed(Text::lowercased(fold(rule.phrase)).toUtf8());
        // The separators keep the fields apart; without them "ab" with "c" would feed the same
        // bytes as "a" with "bc".
        feed(QByteArray("\x1f"));
        feed(rule.written.toUtf8());
        feed(QByteArray("\x1e"));
    }
    // Both halves of the hash are mixed into 32 bits and padded with zeros, so the text is eight
    // hex digits long whatever the value.
    const auto folded = static_cast<quint32>((hash >> 32) ^ (hash & 0xffffffffULL));
    return QStringLiteral("%1").arg(folded, 8, 16, QLatin1Char('0'));
}

} // namespace tolva::WordRules
