/*
 * Converts times to and from text, as ISO 8601 and by local-time patterns, and to and from seconds
 * since the epoch. Both parsers read fixed-width digits into Fields, let build() check them
 * against the calendar, and return UTC; text that doesn't match to its very end gives nullopt. The
 * local-time functions hold localTimeLock() around the conversion itself. build() takes no lock,
 * so a caller that asks it for local time must already hold that one.
 */
#include "base/Time.h"

#include <cmath>
#include <mutex>

namespace tolva::Time {
namespace {

QString twoDigits(int n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); }

/// Reads exactly `count` ASCII digits at `pos`.
std::optional<int> digits(QStringView text, qsizetype pos, int count)
{
    // This bounds check lets the parsers ask for positions past the end of a short text without
    // testing first.
    if (pos + count > text.size())
        return std::nullopt;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[pos + i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

/// Every conversion between local time and UTC here holds this lock, and what leaves is plain UTC or text, so that
/// no two threads are inside the C library's time-zone code at once through us. glibc guards that state with a lock
/// of its own, but one the thread sanitizer cannot see, which made every log line from two threads a report.
std::mutex& localTimeLock()
{
    static std::mutex lock;
    return lock;
}

// The defaults count in parseLocal(): a field its pattern doesn't name keeps them, so "08:30" read
// by "HH:mm" is that time on 1 January 1970.
struct Fields {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

std::optional<QDateTime> build(const Fields& f, Qt::TimeSpec spec, int offsetSeconds = 0)
{
    const QDate date(f.year, f.month, f.day);
    const QTime time(f.hour, f.minute, f.second);
    // Refuses dates and times that don't exist, such as 30 February or second 60, instead of
    // rolling them over.
    if (!date.isValid() || !time.isValid() || date.month() != f.month || date.day() != f.day)
        return std::nullopt;
    QDateTime result =
        spec == Qt::OffsetFromUTC ? QDateTime(date, time, spec, offsetSeconds) : QDateTime(date, time, spec);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

} // namespace

// Whole seconds only: milliseconds are dropped, not rounded, so 12:00:00.900 ends in "12:00:00Z".
QString iso8601(const QDateTime& time)
{
    const QDateTime utc = time.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    return QString::number(d.year()).rightJustified(4, QLatin1Char('0')) + QLatin1Char('-') + twoDigits(d.month()) +
           QLatin1Char('-') + twoDigits(d.day()) + QLatin1Char('T') + twoDigits(t.hour()) + QLatin1Char(':') +
           twoDigits(t.minute()) + QLatin1Char(':') + twoDigits(t.second()) + QLatin1Char('Z');
}

std::optional<QDateTime> parseIso8601(QStringView text)
{
    // yyyy-MM-ddTHH:mm:ss[.fraction](Z|±HH:mm)
    Fields f;
    const auto y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2), h = digits(text, 11, 2),
               mi = digits(text, 14, 2), s = digits(text, 17, 2);
    // The order matters: once all six fields were read, the text has at least 19 units, so the
    // separators can be indexed. Requiring 20 makes text[19] readable below.
    if (!y || !mo || !d || !h || !mi || !s || text.size() < 20 || text[4] != u'-' || text[7] != u'-' ||
        text[10] != u'T' || text[13] != u':' || text[16] != u':')
        return std::nullopt;
    f = {*y, *mo, *d, *h, *mi, *s};
    qsizetype pos = 19;
    int millis = 0;
    if (text[pos] == u'.') {
        ++pos;
        const qsizetype first = pos;
        double fraction = 0, scale = 0.1;
        // isDigit() also accepts digits of other scripts, for which subtracting '0' gives no digit
        // value; the bound of 128 keeps to ASCII.
        while (pos < text.size() && text[pos].isDigit() && text[pos].unicode() < 128) {
            fraction += (text[pos].unicode() - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == first)
            return std::nullopt;
        // ".25" adds up to 0.25 and gives 250. ".9996" would round to 1000 and is held at 999, so
        // the fraction never carries into the next second.
        millis = std::min(999, static_cast<int>(std::floor(fraction * 1000 + 0.5)));
    }
    int offsetSeconds = 0;
    if (pos < text.size() && text[pos] == u'Z') {
        ++pos;
    } else if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
        const int sign = text[pos] == u'+' ? 1 : -1;
        const auto oh = digits(text, pos + 1, 2), om = digits(text, pos + 4, 2);
        // digits() has already failed if the text ends too early, so the colon can be looked up.
        if (!oh || !om || pos + 3 >= text.size() || text[pos + 3] != u':' || *oh > 23 || *om > 59)
            return std::nullopt;
        // "+05:30" gives 5 * 3600 + 30 * 60 = 19800 seconds, and "-05:30" the negative of it.
        offsetSeconds = sign * (*oh * 3600 + *om * 60);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;
    auto result = build(f, Qt::OffsetFromUTC, offsetSeconds);
    if (!result)
        return std::nullopt;
    // Fields holds whole seconds, so the fraction is added afterwards.
    // "2024-03-01T01:00:00.5+02:00" becomes 23:00:00.500 UTC on 29 February.
    return result->addMSecs(millis).toUTC();
}

QString formatLocal(const QDateTime& time, QStringView pattern)
{
    QDate d;
    QTime t;
    {
        // Just the conversion needs the lock; the date and time are copied out, and the text is
        // put together after it is released.
        const std::lock_guard lock(localTimeLock());
        const QDateTime local = time.toLocalTime();
        d = local.date();
        t = local.time();
    }
    QString out;
    for (qsizetype i = 0; i < pattern.size();) {
        const QStringView rest = pattern.mid(i);
        // Tokens are case-sensitive: "MM" is the month, "mm" the minute. There is no quoting, so
        // these letter runs are replaced wherever they occur, and everything else is copied as it
        // stands.
        if (rest.startsWith(u"yyyy")) {
            out += QString::number(d.year()).rightJustified(4, QLatin1Char('0'));
            i += 4;
        } else if (rest.startsWith(u"MM")) {
            out += twoDigits(d.month());
            i += 2;
        } else if (rest.startsWith(u"dd")) {
            out += twoDigits(d.day());
            i += 2;
        } else if (rest.startsWith(u"HH")) {
            out += twoDigits(t.hour());
            i += 2;
        } else if (rest.startsWith(u"mm")) {
            out += twoDigits(t.minute());
            i += 2;
        } else if (rest.startsWith(u"ss")) {
            out += twoDigits(t.second());
            i += 2;
        } else {
            out += pattern[i];
            ++i;
        }
    }
    return out;
}

std::optional<QDateTime> parseLocal(QStringView text, QStringView pattern)
{
    Fields f;
    qsizetype pos = 0;
    for (qsizetype i = 0; i < pattern.size();) {
        const QStringView rest = pattern.mid(i);
        int* field = nullptr;
        int width = 2;
        if (rest.startsWith(u"yyyy")) {
            field = &f.year;
            width = 4;
        } else if (rest.startsWith(u"MM")) {
            field = &f.month;
        } else if (rest.startsWith(u"dd")) {
            field = &f.day;
        } else if (rest.startsWith(u"HH")) {
            field = &f.hour;
        } else if (rest.startsWith(u"mm")) {
            field = &f.minute;
        } else if (rest.startsWith(u"ss")) {
            field = &f.second;
        }
        if (field) {
            const auto value = digits(text, pos, width);
            if (!value)
                return std::nullopt;
            *field = *value;
            // A token is as long as the digits it stands for, so one width moves both positions
            // on.
            pos += width;
            i += width;
        } else {
            // Outside the tokens, text and pattern must agree unit for unit.
            if (pos >= text.size() || text[pos] != pattern[i])
                return std::nullopt;
            ++pos;
            ++i;
        }
    }
    if (pos != text.size())
        return std::nullopt;
    // Taken after the matching is done and held to the return, since both build() and toUTC() may
    // consult the time zone.
    const std::lock_guard lock(localTimeLock());
    auto local = build(f, Qt::LocalTime);
    if (!local)
        return std::nullopt;
    return local->toUTC();
}

QDateTime fromSeconds(double seconds)
{
    // Times come from files others may write: one beyond any calendar gives an invalid time, never a wrapped one.
    constexpr double limit = 1e13;
    // Checked before the multiplication: 1e13 seconds are 1e16 milliseconds, well within qint64,
    // whereas llround() has no defined result for values that don't fit. NaN and infinities also
    // give an invalid time.
    if (!std::isfinite(seconds) || seconds > limit || seconds < -limit)
        return {};
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(seconds * 1000.0)), Qt::UTC);
}

// Exact to the millisecond, the same step fromSeconds() rounds to: 1500 ms gives 1.5.
double toSeconds(const QDateTime& time) { return static_cast<double>(time.toMSecsSinceEpoch()) / 1000.0; }

} // namespace tolva::Time
