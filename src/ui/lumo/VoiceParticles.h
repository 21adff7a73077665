#pragma once

#include <array>
#include <vector>

namespace tolva {

/// The maths of the lumo's particles, apart from any painting: fixed tables of dots and strings drawn from
/// seeded generators (the same sphere on every launch), and pure functions that place one dot or advance the
/// string levels by one step. Coordinates are drawing units of a 40-unit-high box, y growing downwards.
namespace VoiceParticles {

inline constexpr int count = 230;
inline constexpr int restCount = 150;
inline constexpr int stringCount = 24;
inline constexpr double sphereRadius = 16.5;
inline constexpr double drift = 0.07;
inline constexpr double centreY = 20;
inline constexpr double tilt = 0.38;
inline constexpr double restRotation = 0.15;
inline constexpr double sweepPeriod = 1.3;
inline constexpr double sweepPeak = 0.5;
inline constexpr double sweepHalfWidth = 1.6;
inline constexpr double attack = 0.02;
inline constexpr double touchReach = 12;
inline constexpr double touchPush = 5;

/// The Park-Miller minimal standard generator, computed in doubles.
struct SeededRandom {
    double state;
    double multiplier;
    explicit SeededRandom(int seed, double multiplier = 16807) : state(seed), multiplier(multiplier) {}
    double next();
};

/// One dot's fixed parameters.
struct Grain {
    double x;         // seed position 13..127, picks the string
    double g;         // near-normal offset from the string's centre line
    double phase;     // 0..6.28
    double freq;      // 0.6..2.2
    double size;      // 0..1
    double theta;     // polar angle on the sphere, uniform over its surface
    double longitude; // 0..6.283
    int string;       // 0..23
    double stringX;   // the string's x in a 140-unit box
};

/// One string's fixed parameters.
struct Voice {
    double freq;
    double phase;
    double gain;
    double release; // fall time constant, seconds
    double envelope;
};

struct Arrival {
    double angle;
    double delay;
};

/// One dot ready to draw.
struct Dot {
    double x;
    double y;
    double radius;
    double alpha;
};

struct Point2 {
    double x;
    double y;
};

[[nodiscard]] const std::vector<Grain>& all();
[[nodiscard]] const std::vector<Voice>& voices();
[[nodiscard]] const std::vector<Arrival>& arrivals();

using Levels = std::array<double, stringCount>;

/// The 24 target levels of the working sweep, `t` seconds after it began.
[[nodiscard]] Levels sweepTargets(double t);
/// One step of `dt` seconds of the string levels towards `targets`: a fast rise, each string's own fall.
void step(Levels& levels, double dt, const Levels& targets);
/// One step towards the speaking drive: each string's gain and envelope times `drive`.
void step(Levels& levels, double dt, double drive);

/// The dot of `grain` at time `t`, blended from the sphere (mixW 0) to its string (mixW 1).
[[nodiscard]] Dot dot(const Grain& grain, double stringLevel, double t, double mixW, double centreX = 70,
                      double spread = 1);
/// The dot on its flight in from outside: progress `at` from 0 (far away) to 1 (home).
[[nodiscard]] Dot arriving(const Dot& dot, int index, double at, Point2 centre, double reach);
/// The dot pushed away by a pointer at `pointer` with `strength` 0..1.
[[nodiscard]] Dot touched(const Dot& dot, Point2 pointer, double strength, double centreX = 70);

} // namespace VoiceParticles

} // namespace tolva
