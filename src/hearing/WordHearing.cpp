/*
 * Tests how a recognizer hears a word and turns the results into a rules entry. The word is spoken
 * in every clip and transcribed, and the part of each transcript that stands in the word's place
 * is cut out by a least-cost alignment. Those texts are then stripped of stray end words, counted
 * as right when they match the spelling, and otherwise grouped by key for the lexicon to classify.
 * The check for a capture in flight stands apart and only looks at the library on disk.
 */
#include "hearing/WordHearing.h"

#include "base/Files.h"
#include "base/Regex.h"
#include "base/Time.h"
#include "dictionary/HeardText.h"
#include "dictionary/TextPieces.h"
#include "dictionary/WordList.h"

#include <QFileInfo>

#include <cmath>
#include <limits>

namespace tolva::WordHearing {
using namespace TextPieces;

namespace {

// Passed once per sayAll call, so in FliteVoice a batch of four clips shares 10 s.
constexpr double clipTimeoutSeconds = 10.0;
// Equal to the number of voices. As clips() puts the carriers outermost, a batch is one carrier by
// all voices: clips 4 to 7 are the second carrier.
constexpr qsizetype batchSize = 4;

QString trimPunctuation(const QString& piece)
{
    qsizetype from = 0;
    qsizetype to = piece.size();
    while (from < to && piece[from].isPunct())
        ++from;
    while (to > from && piece[to - 1].isPunct())
        --to;
    return piece.mid(from, to - from);
}

} // namespace

// Replaces every capital X, so a carrier may hold no other one than the slot.
QString Clip::text(const QString& word) const
{
    QString out = carrier;
    return out.replace(QLatin1Char('X'), word);
}

const QStringList& carriers()
{
    static const QStringList list{QStringLiteral("I opened X this morning."), QStringLiteral("Send it to X."),
                                  QStringLiteral("X"), QStringLiteral("It works with X and nothing else.")};
    return list;
}

const QStringList& voices()
{
    static const QStringList list{QStringLiteral("rms"), QStringLiteral("slt"), QStringLiteral("awb"),
                                  QStringLiteral("kal16")};
    return list;
}

std::vector<Clip> clips()
{
    std::vector<Clip> out;
    for (const QString& carrier : carriers())
        for (const QString& voice : voices())
            out.push_back({carrier, voice});
    return out;
}

std::optional<QStringList> hear(const QString& word, ClipTranscriber& engine, ClipVoice& voice, const QString& locale,
                                const Proceed& proceed)
{
    const auto goOn = [&] { return !proceed || proceed(); };
    // A private folder (mode 0700): the clips are the user's words.
    const auto made = Files::makePrivateTempFolder(QStringLiteral("tolva-dictionary-"));
    struct Remove {
        std::optional<Path> folder;
        ~Remove()
        {
            if (folder)
                (void)Files::removeTree(*folder);
        }
    } remove{made ? std::optional<Path>(*made) : std::nullopt};

    const std::vector<Clip> all = clips();
    QStringList heard;
    for (qsizetype batch = 0; batch < static_cast<qsizetype>(all.size()); batch += batchSize) {
        if (!goOn())
            return std::nullopt;
        // Without a folder nothing is spoken, but proceed is still asked before each batch. The
        // result is then an empty list; nullopt is kept for a refusal.
        if (!made)
            continue;
        std::vector<ClipVoice::Request> requests;
        std::vector<qsizetype> indices;
        for (qsizetype i = batch; i < std::min<qsizetype>(batch + batchSize, all.size()); ++i) {
            requests.push_back({all[i].text(word), all[i].voice,
                                Paths::join(*made, QString::number(i) + QLatin1Char('.') + voice.extension())});
            indices.push_back(i);
        }
        const std::vector<bool> spoken = voice.sayAll(requests, clipTimeoutSeconds);
        for (std::size_t k = 0; k < indices.size(); ++k) {
            if (k >= spoken.size() || !spoken[k])
                continue;
            if (!goOn())
                return std::nullopt;
            // A clip without a transcript adds nothing, so a position in heard does not tell which
            // clip it came from.
            if (const auto transcript = engine.transcribe(requests[k].clip, locale))
                heard.append(variant(*transcript, all[indices[k]].carrier));
            (void)Files::remove(requests[k].clip);
        }
    }
    return heard;
}

// Aligns the transcript with the carrier at least cost, then walks back from the end and collects
// the words that fell into the slot. A missing, extra or wrong word costs 1, a word in the slot
// 0.1. If "Send it to X." comes back as "Send it two Tolva" and the keys of "to" and "two" differ,
// taking "two" for "to" costs 1 + 0.1, while dropping "to" and putting both words in the slot
// costs 1 + 0.2. The result is "Tolva".
QString variant(QStringView transcript, QStringView carrier)
{
    struct Token {
        QString text;
        QString key;
    };
    std::vector<Token> tokens;
    for (const QString& piece : splitAtWhitespace(transcript)) {
        QString k = HeardText::key(piece);
        if (!k.isEmpty())
            tokens.push_back({piece, std::move(k)});
    }
    // The pattern: carrier words by their keys, and the slot (an empty item).
    std::vector<std::optional<QString>> pattern;
    for (const QString& piece : carrier.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The full stop of "X." must go before the comparison, or the slot in "Send it to X."
        // would pass for a carrier word.
        if (trimPunctuation(piece) == QLatin1StringView("X")) {
            pattern.emplace_back(std::nullopt);
            continue;
        }
        QString k = HeardText::key(piece);
        if (!k.isEmpty())
            pattern.emplace_back(std::move(k));
    }
    const auto n = static_cast<qsizetype>(tokens.size());
    const auto m = static_cast<qsizetype>(pattern.size());
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // d[i][j] is the least cost of matching the first i tokens with the first j pattern items.
    // Every step raises i, j or both, so a cell is final when the loops reach it.
    std::vector<std::vector<double>> d(n + 1, std::vector<double>(m + 1, infinity));
    d[0][0] = 0;
    const auto lower = [](double& target, double value) { target = std::min(target, value); };
    for (qsizetype i = 0; i <= n; ++i)
        for (qsizetype j = 0; j <= m; ++j) {
            const double c = d[i][j];
            if (!std::isfinite(c))
                continue;
            // Passing the slot is free, so it may stay empty. A word taken into it leaves j where
            // it is, so it may also hold several.
            if (j < m && !pattern[j]) {
                lower(d[i][j + 1], c);
                if (i < n)
                    lower(d[i + 1][j], c + 0.1);
            } else if (j < m) {
                lower(d[i][j + 1], c + 1);
                if (i < n)
                    lower(d[i + 1][j + 1], tokens[i].key == *pattern[j] ? c : c + 1);
            }
            if (i < n)
                lower(d[i + 1][j], c + 1);
        }
    // Sums with 0.1 can differ in their last bits by the path taken, so an exact comparison could
    // miss the step that led to a cell.
    const auto same = [](double a, double b) { return std::abs(a - b) < 1e-9; };
    QStringList taken;
    qsizetype i = n;
    qsizetype j = m;
    while (i > 0 || j > 0) {
        const double c = d[i][j];
        if (j == 0) {
            --i;
        } else if (!pattern[j - 1]) {
            if (i > 0 && same(d[i - 1][j] + 0.1, c)) {
                taken.prepend(tokens[i - 1].text);
                --i;
            } else if (same(d[i][j - 1], c)) {
                --j;
            } else if (i > 0) {
                --i;
            } else {
                --j;
            }
        } else {
            const double cost = i > 0 && tokens[i - 1].key == *pattern[j - 1] ? 0 : 1;
            if (i > 0 && same(d[i - 1][j - 1] + cost, c)) {
                --i;
                --j;
            } else if (same(d[i][j - 1] + 1, c)) {
                --j;
            } else if (i > 0) {
                --i;
            } else {
                --j;
            }
        }
    }
    return taken.join(QLatin1Char(' '));
}

bool takeInFlight(const Path& library, const QDateTime& now)
{
    const auto names = Files::list(library);
    if (!names)
        return false;
    std::optional<std::pair<double, Path>> newest;
    for (const QString& name : *names) {
        if (name.startsWith(QLatin1Char('.')) || !name.endsWith(QLatin1StringView(".tolva")))
            continue;
        const Path folder = Paths::join(library, name);
        if (!Files::isFolder(folder))
            continue;
        const auto time = Files::modificationTime(folder);
        if (time && (!newest || *time > newest->first))
            newest = std::pair(*time, folder);
    }
    // From 600 s on a capture no longer counts, so a "pending" left behind in its meta.json does
    // not keep the answer true for good.
    if (!newest || Time::toSeconds(now) - newest->first >= 600)
        return false;
    const auto meta = Files::read(Paths::join(newest->second, QStringLiteral("meta.json")));
    // A recent capture whose meta.json cannot be read is taken as still in flight.
    if (!meta)
        return true;
    static const Regex pending = Regex::make(QStringLiteral("\"transcript\"\\s*:\\s*\"pending\"")).value();
    return pending.contains(QString::fromUtf8(*meta));
}

Trimmed trimmed(QStringView heard, QStringView spelling)
{
    const QString target = HeardText::letters(spelling);
    QStringList words = HeardText::surface(heard).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A text whose letters already equal the spelling's stays whole, so a spelling that itself
    // starts or ends with a function word keeps it.
    if (HeardText::letters(heard) != target) {
        while (!words.isEmpty()) {
            const QString k = HeardText::key(words.front());
            // Stops at the first word that is no function word, or that the spelling itself begins
            // with. For the target "theremin" a leading "the" stays and a leading "of" goes, if
            // both are function words.
            if (!k.isEmpty() && (!Lexicon::function().contains(k) || target.startsWith(HeardText::letters(k))))
                break;
            words.removeFirst();
        }
        while (!words.isEmpty()) {
            const QString k = HeardText::key(words.back());
            if (!k.isEmpty() && (!Lexicon::function().contains(k) || target.endsWith(HeardText::letters(k))))
                break;
            words.removeLast();
        }
    }
    const QString surface = words.join(QLatin1Char(' '));
    return {HeardText::key(surface), surface};
}

Summary summarise(const QString& spelling, const QStringList& heard, const Lexicon& lexicon)
{
    const QString target = HeardText::key(spelling);
    Summary out;
    // A QHash has no dependable order, so this list keeps the keys as first heard. The stable sort
    // at the end then leaves variants with equal counts in that order.
    QStringList order;
    QHash<QString, WordRules::Variant> variants;
    QHash<QString, int> clean;
    for (const QString& h : heard) {
        const Trimmed t = trimmed(h, spelling);
        if (t.key == target) {
            ++out.right;
            continue;
        }
        if (!variants.contains(t.key)) {
            variants.insert(t.key, WordRules::Variant{t.key, {}, 0, {}, {}});
            order.append(t.key);
        }
        WordRules::Variant& v = variants[t.key];
        ++v.count;
        // Counts the texts that had this key before any trimming. Promotion from ambiguous to safe
        // is judged on this number, not on v.count.
        if (HeardText::key(h) == t.key)
            ++clean[t.key];
        if (!t.surface.isEmpty() && !v.forms.contains(t.surface))
            v.forms.append(t.surface);
    }
    for (const QString& k : order) {
        WordRules::Variant v = variants.value(k);
        auto [kind, why] = lexicon.classify(k, v.count, spelling);
        if (kind == QLatin1StringView("dropped"))
            continue;
        if (kind == QLatin1StringView("ambiguous"))
            if (auto promoted = lexicon.promotion(k, clean.value(k), static_cast<int>(heard.size()))) {
                kind = QStringLiteral("safe");
                why = *promoted;
            }
        v.kind = kind;
        v.why = why;
        out.variants.push_back(std::move(v));
    }
    std::stable_sort(out.variants.begin(), out.variants.end(),
                     [](const WordRules::Variant& a, const WordRules::Variant& b) { return a.count > b.count; });
    return out;
}

// The stored total is the number of heard texts, so a clip that failed lowers the total and does
// not count as misheard.
WordRules::Entry entry(const QString& spelling, const QStringList& heard, const QString& engine, const QString& locale,
                       const Lexicon& lexicon, const QDateTime& at)
{
    Summary s = summarise(spelling, heard, lexicon);
    return WordRules::Entry{spelling,
                            engine,
                            locale,
                            Time::iso8601(at),
                            lexicon.recase(spelling),
                            static_cast<int>(heard.size()),
                            s.right,
                            std::move(s.variants),
                            std::vector<WordRules::Learned>{}};
}

} // namespace tolva::WordHearing
