/*
 * Cuts text into sentences, packs neighbouring sentences into chunks that can be shaped one at a
 * time, and joins the shaped parts again. sentences() finds the ranges, groups() asks opener() and
 * the word limits which of them stay together, and rangesOf() turns each group into one range of
 * the original text. ready() runs that path for a text that may still grow, holding back its open
 * last sentence and, at times, the group before it; chunks() is the same call for a finished text.
 * Only the word lists, built at first use, are kept between calls.
 */
#include "shaping/ShapeChunks.h"

#include "base/Text.h"
#include "cleanup/Cleanup.h"

#include <QSet>

namespace tolva::ShapeChunks {
namespace {

bool isEnder(QChar c) { return c == u'.' || c == u'!' || c == u'?' || c == u'\u2026'; }

// Closing quotes and brackets, straight and curly, which belong to the sentence they follow. A
// straight quote looks the same at both ends, so one that opens a quotation passes here too.
bool isCloser(QChar c)
{
    switch (c.unicode()) {
    case 0x22:
    case 0x27:
    case 0x201D:
    case 0x2019:
    case 0x29:
    case 0x5D:
    case 0xBB: return true;
    default: return false;
    }
}

const QSet<QString>& abbreviations()
{
    static const QSet<QString> words = {QStringLiteral("mr"),  QStringLiteral("mrs"),  QStringLiteral("ms"),
                                        QStringLiteral("dr"),  QStringLiteral("prof"), QStringLiteral("st"),
                                        QStringLiteral("jr"),  QStringLiteral("sr"),   QStringLiteral("vs"),
                                        QStringLiteral("e.g"), QStringLiteral("i.e")};
    return words;
}

// Marks that may cling to an abbreviation, as in "(Dr.", and have to go before the lookup in the
// set.
const QString abbreviationOpeners = QStringLiteral("\"'\u201C\u2018(");

/// The spoken take-back cues of the clean-up, then those that only open a sentence, longest first (a stable sort,
/// so that cues of one length keep their order).
const std::vector<QStringList>& cues()
{
    static const std::vector<QStringList> list = [] {
        std::vector<QStringList> out = Cleanup::takeBackCues();
        const char* own[] = {"oops",   "correction", "never mind", "nevermind", "forget that", "let me rephrase",
                             "rather", "or",         "not",        "hang on",   "hold on"};
        // Split into words because cues are compared word by word with openerWords(), which gives
        // lower case: a cue with a capital would never match.
        for (const char* phrase : own)
            out.push_back(QString::fromLatin1(phrase).split(u' '));
        std::stable_sort(out.begin(), out.end(),
                         [](const QStringList& a, const QStringList& b) { return a.size() > b.size(); });
        return out;
    }();
    return list;
}

const QSet<QString>& leadIns()
{
    static const QSet<QString> words = {QStringLiteral("oh"),   QStringLiteral("uh"),   QStringLiteral("um"),
                                        QStringLiteral("ah"),   QStringLiteral("er"),   QStringLiteral("erm"),
                                        QStringLiteral("ehm"),  QStringLiteral("hmm"),  QStringLiteral("mhm"),
                                        QStringLiteral("well"), QStringLiteral("okay"), QStringLiteral("ok"),
                                        QStringLiteral("so"),   QStringLiteral("and"),  QStringLiteral("but"),
                                        QStringLiteral("yeah"), QStringLiteral("hey")};
    return words;
}

// Looks back from the mark to the nearest white space, but not past the sentence start, and tests
// the word in between. One capital alone counts as an initial, so the stop in "J. Smith" ends
// nothing. For "(e.g. Paris" the word is "(e.g", which loses its bracket and is found in the list,
// whose entries lack the final stop.
bool abbreviated(const QString& text, qsizetype mark, qsizetype from)
{
    if (text[mark] != u'.')
        return false;
    qsizetype begin = mark;
    while (begin > from && !text[begin - 1].isSpace())
        --begin;
    const QString word = text.mid(begin, mark - begin);
    if (word.size() == 1 && word[0].isUpper())
        return true;
    QStringView key = word;
    QString lower = Text::lowercased(key);
    QStringView trimmed = lower;
    while (!trimmed.isEmpty() && abbreviationOpeners.contains(trimmed.front()))
        trimmed = trimmed.mid(1);
    while (!trimmed.isEmpty() && abbreviationOpeners.contains(trimmed.back()))
        trimmed.chop(1);
    return abbreviations().contains(trimmed.toString());
}

// Breaks at everything but letters, numbers, combining marks and apostrophes: "Never mind, it's
// fine" gives never, mind, it's, fine. The curly apostrophe is made straight first, so both
// spellings match the same cue.
QStringList openerWords(QStringView sentence)
{
    QString lower = Text::lowercased(sentence);
    lower.replace(u'\u2019', u'\'');
    QStringList words;
    QString current;
    for (QChar c : lower) {
        if (c.isLetter() || c.isNumber() || c == u'\'' || c.isMark()) {
            current += c;
        } else if (!current.isEmpty()) {
            words << current;
            current.clear();
        }
    }
    if (!current.isEmpty())
        words << current;
    return words;
}

bool beginsWith(const QStringList& words, const QStringList& cue)
{
    if (words.size() < cue.size())
        return false;
    for (qsizetype i = 0; i < cue.size(); ++i)
        if (words[i] != cue[i])
            return false;
    return true;
}

// Puts each sentence into the last group or a new one, as indices into the list; count holds the
// words of the last group.
std::vector<std::vector<qsizetype>> groups(const std::vector<Sentence>& list, const QString& text)
{
    std::vector<std::vector<qsizetype>> out;
    int count = 0;
    for (qsizetype i = 0; i < qsizetype(list.size()); ++i) {
        const Sentence& sentence = list[i];
        const QStringView body = QStringView(text).mid(sentence.range.start, sentence.range.end - sentence.range.start);
        // A take-back joins whatever the size, since it is about the text before it. Otherwise,
        // with limits 20 and 40, a group of 15 words takes a sentence of 20 (35 in all) but not
        // one of 30 (45), and a group of 20 takes no more. A single sentence of 50 words still
        // forms a group of its own.
        const bool joins = !out.empty() && (opener(body, true) == Opener::takeBack ||
                                            (count < fullWords && count + sentence.words <= mostWords));
        if (joins) {
            out.back().push_back(i);
            count += sentence.words;
        } else {
            out.push_back({i});
            count = sentence.words;
        }
    }
    return out;
}

// Groups are never empty and hold consecutive indices, so the first and last sentence bound them.
// White space between two groups falls in no range.
std::vector<Range> rangesOf(const std::vector<std::vector<qsizetype>>& grouped, const std::vector<Sentence>& list)
{
    std::vector<Range> out;
    for (const auto& group : grouped)
        out.push_back({list[group.front()].range.start, list[group.back()].range.end});
    return out;
}

} // namespace

int wordCount(QStringView stretch)
{
    int count = 0;
    for (const auto& piece : stretch.split(u' ', Qt::SkipEmptyParts)) {
        // Split at every kind of white space, not only blanks.
        QString current;
        auto flush = [&] {
            // A lone dash or other bare punctuation adds nothing: "a - b" counts 2.
            if (std::any_of(current.begin(), current.end(), [](QChar c) { return c.isLetterOrNumber(); }))
                ++count;
            current.clear();
        };
        for (QChar c : piece) {
            if (c.isSpace())
                flush();
            else
                current += c;
        }
        flush();
    }
    return count;
}

std::vector<Sentence> sentences(const QString& text)
{
    std::vector<Sentence> out;
    qsizetype start = -1; // where the open sentence starts; -1 between sentences
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto close = [&](qsizetype end) {
        const Range range{start, end};
        out.push_back({range, wordCount(QStringView(text).mid(range.start, range.end - range.start))});
        start = -1;
    };
    while (i < n) {
        if (start < 0) {
            if (!text[i].isSpace())
                start = i;
            ++i;
            continue;
        }
        if (!isEnder(text[i])) {
            ++i;
            continue;
        }
        const qsizetype mark = i;
        qsizetype end = i;
        while (end < n && isEnder(text[end]))
            ++end;
        while (end < n && isCloser(text[end]))
            ++end;
        if (end >= n) {
            i = end;
            break;
        }
        // A mark inside a word, as in 3.5 or the first stop of "e.g.", ends nothing.
        if (!text[end].isSpace()) {
            i = end;
            continue;
        }
        qsizetype next = end;
        while (next < n && text[next].isSpace())
            ++next;
        // A lower-case letter after the gap means the sentence goes on, as in "Wait... what". With
        // only white space left it stays open as well, and the close after the loop runs it to the
        // end of the text: "Hi. " gives [0, 4).
        if (next >= n || text[next].isLower() || abbreviated(text, mark, start)) {
            i = end;
            continue;
        }
        close(end);
        i = end;
    }
    if (start >= 0)
        close(n);
    return out;
}

bool endsSentence(QStringView text)
{
    QStringView t = text.trimmed();
    while (!t.isEmpty() && isCloser(t.front()))
        t = t.mid(1);
    while (!t.isEmpty() && isCloser(t.back()))
        t.chop(1);
    return !t.isEmpty() && isEnder(t.back());
}

// Lead-ins are skipped first, so "Oh well, never mind" opens with the cue "never mind". Words are
// compared whole.
Opener opener(QStringView sentence, bool complete)
{
    QStringList words = openerWords(sentence);
    qsizetype lead = 0;
    while (lead < words.size() && leadIns().contains(words[lead]))
        ++lead;
    words = words.mid(lead);
    if (words.isEmpty())
        return complete ? Opener::other : Opener::unknown;
    for (const auto& cue : cues())
        if (beginsWith(words, cue))
            return Opener::takeBack;
    // An open sentence may still grow into a longer cue: "never" alone could become "never mind",
    // so the answer is left open.
    if (!complete)
        for (const auto& cue : cues())
            if (cue.size() > words.size() && beginsWith(cue, words))
                return Opener::unknown;
    return Opener::other;
}

std::vector<Range> ready(const QString& text, bool lastComplete)
{
    const auto list = sentences(text);
    if (list.empty())
        return {};
    if (lastComplete)
        return rangesOf(groups(list, text), list);
    // The last sentence is never given out while it is open, even if it already ends in a mark.
    std::vector<Sentence> finished(list.begin(), list.end() - 1);
    auto grouped = groups(finished, text);
    const Sentence& last = list.back();
    const QStringView body = QStringView(text).mid(last.range.start, last.range.end - last.range.start);
    // A last sentence that is, or may become, a take-back would join the group before it, so that
    // group waits too: after "Send it Monday. Never" nothing is ready yet.
    if (opener(body, false) != Opener::other && !grouped.empty())
        grouped.pop_back();
    return rangesOf(grouped, finished);
}

std::vector<Range> chunks(const QString& text) { return ready(text, true); }

QString join(const QStringList& parts)
{
    QString result;
    bool first = true;
    for (const QString& part : parts) {
        if (part.isEmpty())
            continue;
        // The test covers everything joined so far, so after the first line break all later parts
        // are set off by blank lines: "a", "b\nc", "d", "e" puts a blank line before b, d and e.
        if (!first)
            result += (result.contains(u'\n') || part.contains(u'\n')) ? QStringLiteral("\n\n") : QStringLiteral(" ");
        result += part;
        first = false;
    }
    return result;
}

} // namespace tolva::ShapeChunks
