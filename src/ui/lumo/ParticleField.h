#pragma once

#include "ui/lumo/VoiceParticles.h"

#include <optional>
#include <vector>

class QImage;
class QPainter;
class QSizeF;
class QPointF;

namespace tolva {

/// The moving state of one particle drawing (clock, blend, string levels, the pointer's push), advanced in
/// ticks and painted with Qt. It owns no timer, so a view, a test and a benchmark drive it the same way.
class ParticleField {
public:
    /// What is drawn, in the order of the lumo's modes.
    enum class Kind { rest, speak, process, chooser };

    struct Pointer {
        bool inside = false;
        VoiceParticles::Point2 at{20, 20}; // drawing units
    };

    /// One tick of `dt` seconds (clamped to 0..0.05), with the input level and, at rest, the pointer.
    void advance(double dt, const Pointer& pointer);
    void advance(double dt) { advance(dt, Pointer{}); }
    /// The rate the ticker should run at now: 12 in the chooser, 20 for an untouched resting sphere, else 60.
    [[nodiscard]] int tickRate() const;

    /// Paints the body (when `drawsShell`) and the dots into a box of `size`.
    void paint(QPainter& painter, const QSizeF& size) const;
    /// Stamps the dots of a view of `size` into `frame`, which covers the whole view at its device pixel ratio
    /// and already holds what lies beneath them.
    void stampDots(QImage& frame, const QSizeF& size) const;
    /// The dark body and its hairline ring for one size, painted once: between mode changes the lumo keeps its
    /// size, and at rest only the dots move.
    [[nodiscard]] static const QImage& bodyLayer(const QSizeF& size, double dpr);

    /// A dot ready to stamp, in device pixels.
    struct Stamp {
        double x;
        double y;
        double radius;
        double alpha;
    };

    Kind kind = Kind::rest;
    double level = 0;
    bool drawsShell = true;
    double grainAlpha = 1;
    double clock = 0;
    double mixW = 0;
    double sweepStart = 0;
    VoiceParticles::Levels strings{};
    double touch = 0;
    VoiceParticles::Point2 pointer{20, 20};
    bool pointerInside = false;
    std::optional<double> drawScale;
    std::optional<VoiceParticles::Point2> drawCentre;
    std::optional<double> arrival;

private:
    void collectStamps(std::vector<Stamp>& stamps, const QSizeF& size, double dpr) const;
};

} // namespace tolva
