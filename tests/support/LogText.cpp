/*
 * Turns log text into values that tests can compare. Apart from logText, which fetches this
 * process's own log, the functions work on whatever text they are given and keep no state between
 * calls, so a caller can read one snapshot several ways. Take lines are grouped by their id over
 * the whole text, while for places on the screen the last matching line wins, since a later line
 * replaces an earlier one.
 */
#include "support/LogText.h"

#include "base/Files.h"
#include "base/Log.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace tolva::test {

QString logText()
{
    // Without the flush, lines still held in memory would be absent from the file read next. A log
    // that cannot be read counts as empty.
    Log::flush();
    return QString::fromUtf8(Files::read(Log::path()).value_or(QByteArray()));
}

// ---- Take lines ------------------------------------------------------------------------------------------------

std::vector<TakeLines::Take> TakeLines::read(const QString& log)
{
    static const QRegularExpression line(QStringLiteral("dictation: take #(\\S+) (start|end) (\\S+)"));
    std::vector<Take> takes;
    // Maps an id to its index in `takes`. Indexes stay good when the vector grows, where pointers
    // or references to its elements would not.
    std::map<QString, size_t> where;
    for (auto match = line.globalMatch(log); match.hasNext();) {
        const auto m = match.next();
        const QString id = m.captured(1);
        auto found = where.find(id);
        // The first line with a new id makes the entry, whether it is a start or an end. "#a start
        // x", "#b start y", "#a end z" give a with [z], then b with no ends.
        if (found == where.end()) {
            found = where.emplace(id, takes.size()).first;
            takes.push_back({id, {}});
        }
        if (m.captured(2) == u"end")
            takes[found->second].ends.append(m.captured(3));
    }
    return takes;
}

QStringList TakeLines::endsOf(const QString& log, int index)
{
    const auto takes = read(log);
    // The sign is tested before the cast, which would turn -1 into a huge index. An index out of
    // range gives an empty list, the same as a take that has not ended.
    return index >= 0 && size_t(index) < takes.size() ? takes[size_t(index)].ends : QStringList{};
}

int TakeLines::started(const QString& log)
{
    // Counts lines, not distinct ids: an id that starts twice counts as two.
    static const QRegularExpression start(QStringLiteral("dictation: take #\\S+ start "));
    return static_cast<int>(log.count(start));
}

int TakeLines::ended(const QString& log)
{
    static const QRegularExpression end(QStringLiteral("dictation: take #\\S+ end "));
    return static_cast<int>(log.count(end));
}

bool TakeLines::eachEndedOnce(const QString& log)
{
    const auto takes = read(log);
    // A take without an end fails this as one with two ends does; a log with no take lines passes.
    return std::all_of(takes.begin(), takes.end(), [](const Take& take) { return take.ends.size() == 1; });
}

// ---- The lumo --------------------------------------------------------------------------------------------------

namespace {

/// The last match of `pattern` in `log`.
QRegularExpressionMatch lastMatch(const QRegularExpression& pattern, const QString& log)
{
    QRegularExpressionMatch last;
    for (auto match = pattern.globalMatch(log); match.hasNext();)
        last = match.next();
    return last;
}

} // namespace

std::optional<QPointF> sphereOrigin(const QString& log)
{
    static const QRegularExpression origin(QStringLiteral("sphere: origin (-?[0-9.]+),(-?[0-9.]+)"));
    const auto last = lastMatch(origin, log);
    if (!last.hasMatch())
        return std::nullopt;
    return QPointF(last.captured(1).toDouble(), last.captured(2).toDouble());
}

std::vector<OfferButton> offerBar(const QString& log)
{
    static const QRegularExpression line(QStringLiteral("chooser: buttons at ([^\\n]*)"));
    // The name runs up to the last space before the numbers, so it may hold spaces itself: "Try
    // again 120,-40" gives "Try again" at (120, -40).
    static const QRegularExpression place(QStringLiteral("^(.+) (-?\\d+),(-?\\d+)$"));
    std::vector<OfferButton> buttons;
    const auto last = lastMatch(line, log);
    // Without a matching line the capture is empty, and skipping empty parts leaves nothing to
    // loop over.
    for (const QString& item : last.captured(1).split(QStringLiteral("; "), Qt::SkipEmptyParts)) {
        const auto m = place.match(item);
        if (m.hasMatch())
            buttons.push_back({m.captured(1), QPoint(m.captured(2).toInt(), m.captured(3).toInt())});
    }
    return buttons;
}

std::optional<QPoint> offerButton(const QString& log, const QString& name)
{
    // When two buttons share a name, the first on the row is given.
    for (const OfferButton& button : offerBar(log))
        if (button.name == name)
            return button.at;
    return std::nullopt;
}

} // namespace tolva::test
