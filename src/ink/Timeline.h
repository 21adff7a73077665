#pragma once

#include "base/Paths.h"

#include <QJsonArray>
#include <QString>

#include <variant>
#include <vector>

namespace tolva {

/// A capture's time line: what was said, row by row, with the marks placed after the row during which they began.
namespace Timeline {

struct Row {
    double start = 0;
    QString text;
};

struct Said {
    double t = 0;
    QString text;
};
struct Mark {
    double t = 0;
    QString crop;
    QString id;
    int index = 0;
};
using Item = std::variant<Said, Mark>;
[[nodiscard]] double timeOf(const Item& item);

/// The said rows, the delivered words laid over the heard segments: none while the transcript is not done.
[[nodiscard]] std::vector<Row> segments(const Path& dir, const QString& status);
[[nodiscard]] std::vector<Item> items(const Path& dir, const QString& status, const QJsonArray& annotations);
/// A mark's start: the first number of its "t", else 0.
[[nodiscard]] double markStart(const QJsonObject& mark);

} // namespace Timeline
} // namespace tolva
