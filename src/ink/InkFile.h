#pragma once

#include "base/Paths.h"
#include "base/Result.h"
#include "ink/StrokeRecord.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace tolva {

/// A take's ink.json in memory: the strokes whose stills were taken, sorted by start.
struct InkFile {
    struct Stroke {
        std::vector<std::array<double, 2>> points; // screen points, y up
        double width = 0;
        QString color;
        double start = 0;
        double end = 0;
        QString app;
        QString window;
        QString still; // frames/sNNN.jpg, relative to the capture folder
        QString clean; // frames/sNNN-clean.jpg
        std::optional<std::array<double, 4>> display;
        std::optional<std::array<int64_t, 2>> pixels;
        std::optional<std::array<int64_t, 4>> windowRect; // pixels of the still, y down
        /// The stroke of a record, its stills and screen still to be filled in.
        [[nodiscard]] static Stroke of(const StrokeRecord& record);
        [[nodiscard]] StrokeRecord record() const;
        friend bool operator==(const Stroke&, const Stroke&) = default;
    };

    std::vector<double> display; // 4 values once known
    std::vector<int64_t> pixels; // 2 values once known
    std::vector<Stroke> strokes;

    [[nodiscard]] static std::optional<InkFile> decode(QByteArrayView bytes);
    [[nodiscard]] QByteArray encode() const;
    /// Keeps the strokes sorted by start; equal starts keep their order.
    void sortStrokes();
    /// The highest serial among the still names ("…/s012.jpg" gives 12), 0 when none counts.
    [[nodiscard]] int highestSerial() const;

    friend bool operator==(const InkFile&, const InkFile&) = default;
};

} // namespace tolva
