#pragma once

// Reading what a log says: this process's own, or the program's (support/DesktopApp.h). Tests read what the
// program reports of itself, never recompute it from its layout or cut its lines at fixed places.
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tolva::test {

/// What this process's log holds, once everything written to it so far is in the file.
[[nodiscard]] QString logText();

/// The take lines of a log ("dictation: take #<id> start|end <how>"), for one run's takes.
struct TakeLines {
    struct Take {
        QString id;
        QStringList ends; ///< how it ended, once per end line
    };
    /// The takes in the order they started, and every take that has an end line.
    [[nodiscard]] static std::vector<Take> read(const QString& log);
    /// The ways the take that started `index`th (from 0) ended.
    [[nodiscard]] static QStringList endsOf(const QString& log, int index);
    [[nodiscard]] static int started(const QString& log);
    /// How many end lines the log holds, of any take.
    [[nodiscard]] static int ended(const QString& log);
    /// Whether every take of the log has exactly one end line.
    [[nodiscard]] static bool eachEndedOnce(const QString& log);
};

/// Where the lumo stands: the bottom centre of its resting body on the desktop (y down), as the last
/// "sphere: origin" line of the log gives it.
[[nodiscard]] std::optional<QPointF> sphereOrigin(const QString& log);

/// One button of the lumo's offer bar: the name its click is logged under, and its centre on the desktop (y down).
struct OfferButton {
    QString name;
    QPoint at;
};
/// The buttons of the last offer bar that the log placed ("chooser: buttons at …"), in their order on the row;
/// empty when it placed none.
[[nodiscard]] std::vector<OfferButton> offerBar(const QString& log);
/// The button `name` of that bar; nothing when it has none of that name.
[[nodiscard]] std::optional<QPoint> offerButton(const QString& log, const QString& name);

} // namespace tolva::test
