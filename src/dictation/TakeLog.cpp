/*
 * Builds the one-line records a take leaves in the app log and parses such a line back into an id
 * and its text. The functions return strings or values and write nothing themselves. The per-take
 * builders share one prefix, and read() searches for the same literal marker, so the two must
 * change together. Free text goes through token() first, which keeps a reason to one word of the
 * record.
 */
#include "dictation/TakeLog.h"

#include "base/Text.h"

#include <cmath>

namespace tolva::TakeLog {
namespace {

QString prefix(CaptureFlow::ID id) { return QStringLiteral("dictation: take #") + id.description() + QLatin1Char(' '); }

// Rounds to whole milliseconds, so 0.0126 s gives 13. A value that is not finite, is negative or
// is too large gives 0 rather than a misleading number.
qint64 milliseconds(double seconds)
{
    if (!std::isfinite(seconds))
        return 0;
    const double ms = std::round(seconds * 1000);
    if (ms <= 0)
        return 0;
    // Converting a double outside the integer's range is undefined in C++. This bound also lies
    // just below 2^53, so whole numbers that pass are held exactly.
    if (ms >= 9.0e15)
        return 0;
    return static_cast<qint64>(ms);
}

} // namespace

QString rawValue(End end)
{
    switch (end) {
    case End::pasted: return QStringLiteral("pasted");
    case End::empty: return QStringLiteral("empty");
    case End::copied: return QStringLiteral("copied");
    case End::kept: return QStringLiteral("kept");
    case End::sent: return QStringLiteral("sent");
    case End::discarded: return QStringLiteral("discarded");
    case End::stray: return QStringLiteral("stray");
    case End::failed: return QStringLiteral("failed");
    case End::aborted: return QStringLiteral("aborted");
    }
    return {};
}

// Inverts rawValue() by trying the entries of allEnds, so a new End has to be added there too or
// its text is not recognised. The match is exact and case-sensitive.
std::optional<End> endFromRawValue(QStringView raw)
{
    for (End end : allEnds) {
        if (rawValue(end) == raw)
            return end;
    }
    return std::nullopt;
}

QString launch(int32_t pid) { return QStringLiteral("dictation: take-protocol %1 pid %2").arg(version).arg(pid); }

QString start(CaptureFlow::ID id, CaptureFlow::Source source)
{
    return prefix(id) + QStringLiteral("start ") + CaptureFlow::rawValue(source);
}

QString stop(CaptureFlow::ID id, CaptureFlow::Stop why, double seconds)
{
    return prefix(id) + QStringLiteral("stop ") + CaptureFlow::rawValue(why) + QStringLiteral(" +") +
           QString::number(milliseconds(seconds)) + QStringLiteral("ms");
}

QString route(CaptureFlow::ID id, bool paste, const std::optional<QString>& reason)
{
    if (paste)
        return prefix(id) + QStringLiteral("route paste");
    // A missing reason becomes an empty string here, which token() turns into "unknown", so the
    // record still has a last word.
    return prefix(id) + QStringLiteral("route pause ") + token(reason.value_or(QString()));
}

QString pause(CaptureFlow::ID id, CaptureFlow::Pause why)
{
    return prefix(id) + QStringLiteral("pause ") + CaptureFlow::rawValue(why);
}

QString pauseAgain(CaptureFlow::ID id) { return prefix(id) + QStringLiteral("pause again"); }
QString resume(CaptureFlow::ID id) { return prefix(id) + QStringLiteral("resume"); }

QString barRefused(CaptureFlow::ID id, const QString& reason)
{
    return prefix(id) + QStringLiteral("bar refused ") + token(reason);
}

QString end(CaptureFlow::ID id, End how) { return prefix(id) + QStringLiteral("end ") + rawValue(how); }

std::optional<Record> read(QStringView line)
{
    static const QString marker = QStringLiteral("dictation: take #");
    // The marker may stand anywhere in the line, which lets a stamp in front of it pass.
    const qsizetype at = line.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    const QStringView rest = line.mid(at + marker.size());
    const qsizetype space = rest.indexOf(QLatin1Char(' '));
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    // The id must read as pid, dot, number before the first space: "#412.7 end pasted" gives pid
    // 412, n 7 and "end pasted". A dot that first appears after the space belongs to the text and
    // does not count.
    if (space <= 0 || dot <= 0 || dot > space)
        return std::nullopt;
    bool pidOk = false;
    bool nOk = false;
    const int32_t pid = rest.first(dot).toInt(&pidOk);
    const int64_t n = rest.sliced(dot + 1, space - dot - 1).toLongLong(&nOk);
    const QStringView what = rest.sliced(space + 1);
    if (!pidOk || !nOk || what.isEmpty())
        return std::nullopt;
    return Record{{pid, n}, what.toString()};
}

QString token(const QString& text)
{
    QString out;
    // Characters are graphemes: an accented letter or a CR LF pair is one character and becomes one hyphen.
    for (const QString& grapheme : Text::graphemes(text)) {
        // A grapheme of several UTF-16 units is mapped to U+FFFF, which none of the ranges below
        // accept, so it turns into a hyphen as a whole. "no mic (1)" becomes "no-mic--1-".
        const char16_t u = grapheme.size() == 1 ? grapheme.at(0).unicode() : u'\uFFFF';
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
                          u == '_' || u == '.';
        out += keep ? grapheme : QStringLiteral("-");
    }
    return out.isEmpty() ? QStringLiteral("unknown") : out;
}

} // namespace tolva::TakeLog
