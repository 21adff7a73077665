#include "ink/Timeline.h"

#include "records/Transcript.h"

#include <QJsonObject>

#include <algorithm>

namespace tolva::Timeline {

std::function<std::vector<Row>(const Path& dir)> timedRows = [](const Path& dir) {
    std::vector<Row> rows;
    if (auto transcript = Transcript::read(dir))
        for (const auto& segment : transcript->segments)
            rows.push_back({segment.start, segment.text});
    return rows;
};

double timeOf(const Item& item)
{
    return std::visit([](const auto& i) { return i.t; }, item);
}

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
    if (none.contains(status) || !timedRows)
        return {};
    return timedRows(dir);
}

std::vector<Item> items(const Path& dir, const QString& status, const QJsonArray& annotations)
{
    struct Keyed {
        long long order;
        double t;
        Item item;
    };
    std::vector<Keyed> keyed;
    const std::vector<Row> rows = segments(dir, status);
    for (size_t i = 0; i < rows.size(); ++i)
        keyed.push_back({2 * static_cast<long long>(i), rows[i].start, Said{rows[i].start, rows[i].text}});
    for (qsizetype k = 0; k < annotations.size(); ++k) {
        const QJsonObject mark = annotations.at(k).toObject();
        const double t = markStart(mark);
        long long f = -1;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].start <= t + 0.001)
                f = static_cast<long long>(i);
        keyed.push_back({2 * f + 1, t,
                         Mark{t, mark.value(QLatin1String("crop")).toString(),
                              mark.value(QLatin1String("id")).toString(), int(k)}});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return a.order != b.order ? a.order < b.order : a.t < b.t; });
    std::vector<Item> out;
    for (auto& k : keyed)
        out.push_back(std::move(k.item));
    return out;
}

} // namespace tolva::Timeline
