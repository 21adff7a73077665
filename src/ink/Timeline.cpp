/*
 * Merges the transcript's rows and the marks into one list in reading order. Rows keep the order
 * they arrive in, and a mark is placed after the last row that had begun when the mark did. A mark
 * therefore follows the whole row it falls in, not the word spoken at that moment.
 */
#include "ink/Timeline.h"

#include "cleanup/CleanupRows.h"

#include <QJsonObject>

#include <algorithm>

namespace tolva::Timeline {

// Works for any alternative of `Item` that has a `t`; one without it would not compile.
double timeOf(const Item& item)
{
    return std::visit([](const auto& i) { return i.t; }, item);
}

// A mark without a usable time counts as starting at 0.
double markStart(const QJsonObject& mark)
{
    const QJsonValue t = mark.value(QLatin1String("t"));
    if (!t.isArray() || t.toArray().isEmpty() || !t.toArray().at(0).isDouble())
        return 0;
    return t.toArray().at(0).toDouble();
}

std::vector<Row> segments(const Path& dir, const QString& status)
{
    static const QStringList none{QStringLiteral("pending"), QStringLiteral("failed"), QStringLiteral("unsupported"),
                                  QStringLiteral("off"), QStringLiteral("skipped")};
    // These states yield no rows, so the timeline then holds marks only.
    if (none.contains(status))
        return {};
    std::vector<Row> rows;
    for (const Cleanup::Row& row : Cleanup::rows(dir))
        rows.push_back({row.start, row.text});
    return rows;
}

std::vector<Item> items(const Path& dir, const QString& status, const QJsonArray& annotations)
{
    // Rows take the even places and each mark the odd place after the row it began in; the sort moves small keys
    // and the items are gathered in their order afterwards.
    struct Key {
        long long order;
        double t;
        size_t item;
    };
    std::vector<Item> unordered;
    std::vector<Key> keys;
    const std::vector<Row> rows = segments(dir, status);
    for (size_t i = 0; i < rows.size(); ++i) {
        keys.push_back({2 * static_cast<long long>(i), rows[i].start, unordered.size()});
        unordered.emplace_back(Said{rows[i].start, rows[i].text});
    }
    for (qsizetype k = 0; k < annotations.size(); ++k) {
        const QJsonObject mark = annotations.at(k).toObject();
        const double t = markStart(mark);
        // Stays -1 when the mark precedes every row, which gives the key -1, ahead of the first
        // row's 0.
        long long f = -1;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].start <= t + 0.001)
                f = static_cast<long long>(i);
        // With rows starting at 0, 5 and 9, a mark at 6 gets f = 1 and key 3, between the keys 2
        // and 4. Marks that share a key are sorted by time.
        keys.push_back({2 * f + 1, t, unordered.size()});
        unordered.emplace_back(
            Mark{t, mark.value(QLatin1String("crop")).toString(), mark.value(QLatin1String("id")).toString(), int(k)});
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Key& a, const Key& b) { return a.order != b.order ? a.order < b.order : a.t < b.t; });
    std::vector<Item> out;
    out.reserve(keys.size());
    for (const Key& key : keys)
        out.push_back(std::move(unordered[key.item]));
    return out;
}

} // namespace tolva::Timeline
