/*
 * Computes dots that pass between a turning sphere and a row of vibrating strings. Tables drawn
 * from fixed seeds give the grains, strings and arrivals the same traits in every run, and are
 * built at first use. The step() functions carry string levels from frame to frame; dot() then
 * derives a dot from its grain, the level and the time alone, and arriving() and touched() return
 * displaced copies of it.
 */
#include "ui/lumo/VoiceParticles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tolva::VoiceParticles {
namespace {

constexpr double modulus = 2147483647;
// Cosine and sine of one angle, 0.38 radians. They must change together, or the tilt would also
// distort the sphere.
constexpr double cosTilt = 0.9286646355765102;
constexpr double sinTilt = 0.3709204694129827;
constexpr double stringStep = 4.869565217391305; // 112 / 23
constexpr double pi = std::numbers::pi;

std::vector<Grain> makeGrains()
{
    std::vector<Grain> grains(count);
    // Each draw depends on the number of draws before it, including the two whose results are
    // dropped below. Adding or removing one changes all the grains that follow.
    SeededRandom first(9, 16807);
    for (Grain& grain : grains) {
        grain.x = first.next() * 114 + 13;
        double sum = 0;
        for (int i = 0; i < 4; ++i)
            sum += first.next();
        // Four draws add up to between 0 and 4 and cluster around 2, so g lies within ±3.4 and is
        // mostly near zero.
        grain.g = (sum - 2) * 1.7;
        (void)first.next();
        (void)first.next();
        grain.phase = first.next() * 6.28;
        grain.freq = first.next() * 1.6 + 0.6;
        grain.size = first.next();
    }
    SeededRandom second(1234, 48271);
    for (Grain& grain : grains) {
        // The arc cosine spreads the grains evenly over the sphere's surface; an evenly drawn
        // angle would crowd them at the poles.
        grain.theta = std::acos(2 * second.next() - 1);
        grain.longitude = second.next() * 6.283;
        // Picks the nearest string: x = 50 gives 37 / 114 * 23 = 7.46, so string 7, whose own x is
        // about 48.1.
        grain.string = std::clamp(static_cast<int>(std::round((grain.x - 13) / 114 * 23)), 0, stringCount - 1);
        grain.stringX = grain.string * stringStep + 14;
    }
    return grains;
}

std::vector<Voice> makeVoices()
{
    std::vector<Voice> list(stringCount);
    SeededRandom random(3, 16807);
    for (int i = 0; i < stringCount; ++i) {
        Voice& v = list[static_cast<size_t>(i)];
        v.freq = random.next() * 0.9 + 0.55;
        v.phase = random.next() * 6.283;
        v.gain = random.next() * 0.38 + 0.62;
        v.release = random.next() * 0.22 + 0.13;
        // Half a sine wave sampled at the middle of each string's share: the middle strings are
        // strongest and the outer ones weak but not silent.
        v.envelope = std::sin((i + 0.5) * pi / stringCount);
    }
    return list;
}

std::vector<Arrival> makeArrivals()
{
    std::vector<Arrival> list(restCount);
    SeededRandom random(27, 16807);
    for (Arrival& a : list) {
        a.angle = random.next() * 2 * pi;
        a.delay = random.next() * 0.45;
    }
    return list;
}

double mix(double a, double b, double t) { return a + (b - a) * t; }

} // namespace

double SeededRandom::next()
{
    // The modulus is the prime 2^31 - 1, so a nonzero state below it never becomes zero and the
    // result lies strictly between 0 and 1. With the multipliers used here the product stays under
    // 2^47, which a double holds exactly.
    state = std::fmod(state * multiplier, modulus);
    return state / modulus;
}

const std::vector<Grain>& all()
{
    static const std::vector<Grain> table = makeGrains();
    return table;
}

const std::vector<Voice>& voices()
{
    static const std::vector<Voice> table = makeVoices();
    return table;
}

const std::vector<Arrival>& arrivals()
{
    static const std::vector<Arrival> table = makeArrivals();
    return table;
}

Levels sweepTargets(double t)
{
    const double p = t / sweepPeriod;
    // The crest runs from -1.5 to 25.5 in each period, entering before string 0; half a period
    // puts it at 12.
    const double c = (p - std::floor(p)) * 27 - 1.5;
    Levels targets{};
    for (int i = 0; i < stringCount; ++i)
        targets[static_cast<size_t>(i)] = std::max(0.0, 1 - std::abs(i - c) / sweepHalfWidth) * sweepPeak;
    return targets;
}

void step(Levels& levels, double dt, const Levels& targets)
{
    const auto& v = voices();
    const size_t n = std::min({v.size(), levels.size(), targets.size()});
    for (size_t i = 0; i < n; ++i) {
        // A rise covers a share of dt / attack, capped at 1 so that a long step cannot overshoot.
        // A fall decays exponentially at the string's own release, so its pace does not depend on
        // the step length.
        const double k = targets[i] >= levels[i] ? std::min(dt / attack, 1.0) : 1 - std::exp(-dt / v[i].release);
        levels[i] += (targets[i] - levels[i]) * k;
        // An exponential fall never quite arrives, so small remainders are cut to zero.
        if (levels[i] < 0.004)
            levels[i] = 0;
    }
}

void step(Levels& levels, double dt, double drive)
{
    Levels targets{};
    const auto& v = voices();
    for (size_t i = 0; i < targets.size(); ++i)
        targets[i] = v[i].gain * v[i].envelope * drive;
    step(levels, dt, targets);
}

Dot dot(const Grain& grain, double stringLevel, double t, double mixW, double centreX, double spread)
{
    const double w = t * grain.freq;
    // Angles come from the absolute time and nothing is summed up, so skipped frames do not make
    // the dots stray.
    const double lon = grain.longitude + restRotation * t + drift * std::sin(0.55 * w + grain.phase);
    const double lat = grain.theta - pi / 2 + drift * std::sin(0.4 * w + 1.7 * grain.phase);
    const double x = std::sin(lon) * std::cos(lat);
    const double y0 = std::sin(lat);
    const double z0 = std::cos(lon) * std::cos(lat);
    const double y = y0 * cosTilt - z0 * sinTilt;
    const double z = z0 * cosTilt + y0 * sinTilt;

    // These are the small, faint values of the far side; the branch below replaces them for dots
    // facing the viewer, brighter and larger the more they face the light.
    Dot sphere{centreX + sphereRadius * x, centreY + sphereRadius * y, 0.2, 0.14};
    if (z >= 0) {
        const double lit = std::max(0.0, -0.45 * x - 0.6 * y + 0.66 * z);
        sphere.alpha = 0.18 + 0.8 * lit;
        sphere.radius = 0.22 + 0.42 * z * (0.5 + 0.5 * lit);
    }
    if (mixW <= 0)
        return sphere;

    const Voice& v = voices()[static_cast<size_t>(grain.string)];
    // The wobble keeps the level between 0.48 and 1 times the one passed in.
    const double level = stringLevel * (0.74 + 0.26 * std::sin(t * (6 * v.freq + 5.5) + v.phase));
    const double sy =
        std::clamp(centreY + 0.5 * grain.g * (1.25 + 13 * level) + 0.5 * std::sin(3 * w + grain.phase), 3.5, 36.5);
    // Falls from 1 on the centre line to 0 at the string's present reach. The added 3 keeps the
    // divisor above zero when the string is silent.
    const double near = 1 - std::min(std::abs(sy - centreY) / (13 * level + 3), 1.0);
    // The strings start at 14 and span 112, so 70 is their middle and the spread scales them about
    // the centre.
    const Dot string{centreX + (grain.stringX - 70) * spread, sy, 0.275 + 0.85 * level * near + 0.2 * grain.size,
                     0.2 + 0.8 * near * (0.35 + 0.65 * level)};
    return {mix(sphere.x, string.x, mixW), mix(sphere.y, string.y, mixW), mix(sphere.radius, string.radius, mixW),
            mix(sphere.alpha, string.alpha, mixW)};
}

Dot arriving(const Dot& d, int index, double at, Point2 centre, double reach)
{
    const Arrival& a = arrivals()[static_cast<size_t>(index % restCount)];
    // The delay is under 0.45 and the flight takes 0.55, so all dots are home once `at` reaches 1.
    const double e = (at - a.delay) / 0.55;
    // The share of the way still to go: 1 while the dot waits on the ring, 0.125 halfway through
    // its flight, 0 at home.
    const double k = std::pow(e >= 0 ? 1 - std::min(e, 1.0) : 1.0, 3);
    const double fx = centre.x + reach * std::cos(a.angle);
    const double fy = centre.y + reach * std::sin(a.angle);
    Dot moved = d;
    moved.x += (fx - d.x) * k;
    moved.y += (fy - d.y) * k;
    return moved;
}

Dot touched(const Dot& d, Point2 pointer, double strength, double centreX)
{
    if (strength <= 0)
        return d;
    const double dx = d.x - pointer.x;
    const double dy = d.y - pointer.y;
    const double distance = std::hypot(dx, dy);
    if (distance >= touchReach)
        return d;
    // The push fades with the square of the distance: halfway to the reach a quarter of it is
    // left.
    const double f = strength * std::pow(1 - distance / touchReach, 2);
    // A dot right under the pointer has no direction to flee in, and dividing by its distance
    // could fail, so it is pushed towards negative y.
    const double ux = distance > 0.001 ? dx / distance * touchPush : 0;
    const double uy = distance > 0.001 ? dy / distance * touchPush : -touchPush;
    Dot moved = d;
    moved.x += f * ux;
    moved.y += f * uy;
    const double before = std::hypot(d.x - centreX, d.y - centreY);
    const double after = std::hypot(moved.x - centreX, moved.y - centreY);
    constexpr double edge = 18;
    // Only a dot that the push carries over the edge is set back on it. One already outside, as
    // string dots can be, keeps its place instead of being pulled in.
    if (after > edge && before <= edge) {
        moved.x = centreX + (moved.x - centreX) / after * edge;
        moved.y = centreY + (moved.y - centreY) / after * edge;
    }
    moved.radius += 0.25 * f;
    moved.alpha = std::min(moved.alpha + 0.5 * f, 1.0);
    return moved;
}

} // namespace tolva::VoiceParticles
