/*
 * Decides what happens to a paused take and works out how its audio stretches join. A stretch's
 * number lives in its file name, so plan can recover the order from a folder listing through
 * partNumber. The starts computed from the stretch durations feed joinedMeta, which derives the
 * pauses from them. Only setAside touches the disk.
 */
#include "records/TakePause.h"

#include "base/Files.h"
#include "records/CaptureMeta.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace tolva::TakePause {

Effect effect(Choice choice)
{
    switch (choice) {
    case Choice::resume: return Effect::resume;
    case Choice::save: return Effect::holdNow;
    case Choice::discard: return Effect::discardNow;
    case Choice::paste:
    case Choice::copy:
    case Choice::send: return Effect::endThenDeliver;
    }
    return Effect::endThenDeliver;
}

QString partName(qint64 n) { return QStringLiteral("audio-%1.m4a").arg(n); }

QString unfinishedName(qint64 n) { return QStringLiteral("audio-%1-unfinished.m4a").arg(n); }

Result<void> setAside(const Path& file, qint64 part)
{
    if (!Files::exists(file))
        return {};
    const Path folder = Paths::parent(file);
    Path target = Paths::join(folder, unfinishedName(part));
    // If every name up to K = 99 is taken, the move still runs on a taken target, so Replace::no
    // must stay.
    for (int k = 2; Files::exists(target) && k <= 99; ++k)
        target = Paths::join(folder, QStringLiteral("audio-%1-unfinished-%2.m4a").arg(part).arg(k));
    return Files::move(file, target, Files::Replace::no);
}

// The shortest match has 11 characters: six of prefix, one digit, four of suffix. The digit check
// keeps audio-joined.m4a and the unfinished names out of a plan.
std::optional<qint64> partNumber(QStringView name)
{
    // "audio-" + at least one digit + ".m4a"
    if (name.size() < 11 || !name.startsWith(u"audio-") || !name.endsWith(u".m4a"))
        return std::nullopt;
    const QStringView digits = name.mid(6, name.size() - 6 - 4);
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    // ok is false when the number overflows 64 bits; 0 is refused as well.
    if (!ok || n < 1)
        return std::nullopt;
    return n;
}

Plan plan(const QStringList& files, const QString& audio)
{
    std::vector<std::pair<qint64, QString>> parts;
    for (const QString& file : files) {
        if (auto n = partNumber(file))
            parts.emplace_back(*n, file);
    }
    // A listing by name can put audio-10 before audio-2, hence the sort by number; equal numbers,
    // as in audio-7 and audio-07, keep their listing order.
    std::stable_sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (parts.empty())
        return Plan::none();
    QStringList names;
    for (const auto& part : parts)
        names << part.second;
    if (files.contains(audio))
        return Plan::tidy(names);
    return Plan::join(names);
}

std::vector<double> starts(const std::vector<double>& durations)
{
    std::vector<double> out;
    out.reserve(durations.size());
    double start = 0;
    for (double d : durations) {
        out.push_back(start);
        // Durations 10, -1 and 5 give the starts 0, 10 and 10. NaN fails the comparison too, so it
        // cannot spoil later starts.
        start += d > 0 ? d : 0;
    }
    return out;
}

std::vector<double> pauses(const std::vector<double>& starts)
{
    std::vector<double> out;
    for (size_t i = 1; i < starts.size(); ++i)
        out.push_back(std::round(starts[i] * 100.0) / 100.0);
    return out;
}

double shift(double stretchStart, double zeroHost, double before)
{
    // A stretch starting at 130 with zero at 100 and 20 recorded before it gives a shift of 10.
    const double value = stretchStart - zeroHost - before;
    return value > 0 ? value : 0;
}

QJsonObject pausedMeta(std::optional<double> zeroHost, double duration, const QString& endedAt)
{
    QJsonObject out{
        {CaptureMeta::Key::paused, true}, {CaptureMeta::Key::duration, duration}, {CaptureMeta::Key::endedAt, endedAt}};
    if (zeroHost && *zeroHost > 0)
        out.insert(CaptureMeta::Key::audioZeroHost, *zeroHost);
    return out;
}

QJsonObject joinedMeta(const std::vector<double>& starts, double duration)
{
    QJsonObject out{{CaptureMeta::Key::duration, duration}};
    const auto list = pauses(starts);
    // A single stretch has no pause, and the key is then left out instead of holding an empty
    // array.
    if (!list.empty()) {
        QJsonArray array;
        for (double p : list)
            array.append(p);
        out.insert(QStringLiteral("pauses"), array);
    }
    return out;
}

} // namespace tolva::TakePause
