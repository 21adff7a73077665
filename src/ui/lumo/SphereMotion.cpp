/*
 * Moves a body's width and height through separate phases in fixed time steps. start() picks the
 * phases from the target and the current body, advance() cuts elapsed time into steps, and
 * stepOnce() integrates them, height before width, because a closing width aims at the height of
 * the same step. When the width has shut, it releases the held height into its bounce. Fade timers
 * run beside this, with a negative value meaning that no fade runs.
 */
#include "ui/lumo/SphereMotion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tolva {
namespace {

constexpr double widthStiffness = 676;
constexpr double popStiffness = 986.96;
constexpr double popDamping = 37.699;
constexpr double popVelocity = 178;
constexpr double widthEase = 0.22;
constexpr double closeSqueeze = 0.18;
constexpr double heightEase = 0.18;
constexpr double fadeInDelay = 0.22;
constexpr double fadeInLength = 0.18;
constexpr double fadeOutLength = 0.1;
// Critical damping for a stiffness of 676 is 2·√676 = 52, so even this floor leaves a slight
// overshoot.
constexpr double minimumDamping = 37.232;

double cosineEase(double from, double to, double t)
{
    return from + (to - from) * (1 - std::cos(std::numbers::pi * t)) / 2;
}

// Both tests are needed: a spring crossing its target at speed is near it but not at rest.
bool settled(double x, double target, double v) { return std::abs(x - target) < 0.05 && std::abs(v) < 0.5; }

} // namespace

double SphereMotion::dampingFor(double x0, double v0, double target)
{
    // Bisects for the damping: too high a peak raises the lower bound, otherwise the upper one
    // falls. Each trial runs 720 steps, 3 seconds, updating velocity and then position just as
    // stepOnce() does, so the peak found is the one the body will reach.
    double lo = 10.4, hi = 67.6;
    for (int i = 0; i < 30; ++i) {
        const double c = (lo + hi) / 2;
        double x = x0, v = v0, peak = x0;
        for (int n = 0; n < 720; ++n) {
            v += (-widthStiffness * (x - target) - c * v) * stepSeconds;
            x += v * stepSeconds;
            peak = std::max(peak, x);
        }
        if (peak > target + 3)
            lo = c;
        else
            hi = c;
    }
    // From rest the floor overshoots by about 4% of the distance: widening by 60 points peaks some
    // 2.4 over, within the limit, so the floor wins. Longer distances need the searched value.
    return std::max((lo + hi) / 2, minimumDamping);
}

void SphereMotion::start(double width, double height, Row row, Motion motion)
{
    showsRow = row == Row::fadesIn;
    fadeT = showsRow ? 0 : -1;
    wFrom = bodyW;
    wTo = width;
    wT = 0;
    hFrom = bodyH;
    hTo = height;
    hT = 0;
    if (motion == Motion::reduced) {
        wPhase = WidthPhase::ease;
        wDur = widthEase;
        // The test for closing comes next and before the one for widening, so a target at or below
        // 40.5 closes whatever the present width.
        hPhase = HeightPhase::ease;
    } else if (width <= closingWidth) {
        wPhase = WidthPhase::shut;
        wDur = closeSqueeze;
        hPhase = HeightPhase::hold;
    } else if (width > bodyW) {
        // Only a running spring hands its speed on, which keeps a retargeted widening smooth. A
        // speed left from a spring that an ease interrupted is stale and is dropped.
        if (wPhase != WidthPhase::spring)
            bodyWV = 0;
        openC = dampingFor(bodyW, bodyWV, width);
        wPhase = WidthPhase::spring;
        hPhase = HeightPhase::ease;
    } else {
        wPhase = WidthPhase::ease;
        wDur = widthEase;
        hPhase = HeightPhase::ease;
    }
}

void SphereMotion::startFadeOut(double opacity)
{
    fadeOutT = 0;
    fadeOutFrom = opacity;
}

void SphereMotion::settle(double width, double height)
{
    bodyW = width;
    bodyH = height;
    bodyWV = bodyHV = 0;
    wPhase = WidthPhase::idle;
    hPhase = HeightPhase::idle;
    fadeT = -1;
    fadeOutT = -1;
    accumulated = 0;
}

void SphereMotion::advance(double dt, bool atRest)
{
    // A long gap counts for at most 0.05 s, 12 steps, and a negative one for nothing. The
    // remainder is carried over: 0.01 s makes two steps and leaves about 0.0017 s for the next
    // call.
    accumulated += std::clamp(dt, 0.0, 0.05);
    while (accumulated >= stepSeconds) {
        accumulated -= stepSeconds;
        stepOnce(atRest);
    }
}

void SphereMotion::stepOnce(bool atRest)
{
    const double h = stepSeconds;
    if (fadeT >= 0)
        fadeT += h;
    if (fadeOutT >= 0)
        fadeOutT += h;

    switch (hPhase) {
    case HeightPhase::ease: {
        hT += h;
        const double t = std::min(hT / heightEase, 1.0);
        bodyH = cosineEase(hFrom, hTo, t);
        if (t >= 1) {
            bodyH = hTo;
            hPhase = HeightPhase::idle;
        }
        break;
    }
    case HeightPhase::pop:
        bodyHV += (-popStiffness * (bodyH - 40) - popDamping * bodyHV) * h;
        bodyH += bodyHV * h;
        if (settled(bodyH, 40, bodyHV)) {
            bodyH = 40;
            bodyHV = 0;
            hPhase = HeightPhase::idle;
        }
        break;
    case HeightPhase::hold:
    case HeightPhase::idle: break;
    }

    switch (wPhase) {
    case WidthPhase::spring:
        bodyWV += (-widthStiffness * (bodyW - wTo) - openC * bodyWV) * h;
        bodyW += bodyWV * h;
        if (settled(bodyW, wTo, bodyWV)) {
            bodyW = wTo;
            bodyWV = 0;
            wPhase = WidthPhase::idle;
        }
        break;
    case WidthPhase::ease: {
        wT += h;
        const double t = std::min(wT / wDur, 1.0);
        bodyW = cosineEase(wFrom, wTo, t);
        if (t >= 1) {
            bodyW = wTo;
            wPhase = WidthPhase::idle;
        }
        break;
    }
    case WidthPhase::shut: {
        wT += h;
        const double t = std::min(wT / wDur, 1.0);
        // The square makes the squeeze gather speed: from 140 to a height of 40, half the time
        // covers a quarter of the way, to 115.
        bodyW = wFrom + (bodyH - wFrom) * t * t;
        if (t >= 1) {
            wPhase = WidthPhase::idle;
            // The height leaves its hold only here, with an outward speed that swells the body
            // before the spring draws it back to 40.
            if (hPhase == HeightPhase::hold) {
                hPhase = HeightPhase::pop;
                bodyHV = popVelocity;
            }
        }
        break;
    }
    case WidthPhase::idle: break;
    }

    // The width copies the height already computed in this step, so the bouncing body stays a
    // circle.
    if (wPhase == WidthPhase::idle && (hPhase == HeightPhase::pop || atRest))
        bodyW = bodyH;
}

double SphereMotion::rowOpacity() const
{
    // A fade-in takes precedence, so a fade-out shows only while fadeT is negative. At 0.31 s the
    // fade-in gives (0.31 - 0.22) / 0.18 = 0.5.
    if (fadeT >= 0)
        return std::clamp((fadeT - fadeInDelay) / fadeInLength, 0.0, 1.0);
    if (fadeOutT >= 0)
        return std::max(1 - fadeOutT / fadeOutLength, 0.0) * fadeOutFrom;
    return 1;
}

bool SphereMotion::finished() const
{
    // The fade-in holds this back until 0.22 + 0.18 = 0.4 s; a fade-out does not.
    return wPhase == WidthPhase::idle && (hPhase == HeightPhase::idle || hPhase == HeightPhase::hold) &&
           (fadeT < 0 || fadeT >= fadeInDelay + fadeInLength);
}

bool SphereMotion::closing() const
{
    return wPhase == WidthPhase::shut || hPhase == HeightPhase::hold || hPhase == HeightPhase::pop;
}

} // namespace tolva
