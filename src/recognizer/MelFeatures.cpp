/*
 * Turns 16 kHz mono samples into the normalised log-mel frames that the model reads. The
 * constructor prepares the window and the filter bank once, and compute only reads them, so one
 * object can serve many recordings. The signal is pre-emphasised as a whole, then cut into centred
 * windows; each window goes through the FFT, its power spectrum is summed under the mel triangles
 * and the logarithm is taken. Only when all frames exist can the last pass run, since it needs the
 * mean and deviation of a band over the whole input.
 */
#include "MelFeatures.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace tolva::recognizer {

namespace {

// Both branches meet at the break: 1000 Hz gives 15 mel either way. Above it 27 mel span a factor
// of 6.4, so 6400 Hz gives 42.
double hzToMel(double hz)
{
    // Slaney's scale: linear below 1 kHz, logarithmic above.
    constexpr double linearStep = 200.0 / 3.0;
    constexpr double breakHz = 1000.0;
    const double logStep = std::log(6.4) / 27.0;
    if (hz < breakHz)
        return hz / linearStep;
    return breakHz / linearStep + std::log(hz / breakHz) / logStep;
}

// Inverse of hzToMel; the constants of the two must stay equal, or the band edges drift from the
// scale they were spaced on.
double melToHz(double mel)
{
    constexpr double linearStep = 200.0 / 3.0;
    constexpr double breakHz = 1000.0;
    const double breakMel = breakHz / linearStep;
    const double logStep = std::log(6.4) / 27.0;
    if (mel < breakMel)
        return mel * linearStep;
    return breakHz * std::exp(logStep * (mel - breakMel));
}

/// In-place radix-2 FFT of a power-of-two length.
void fft(std::vector<std::complex<double>>& a)
{
    const std::size_t n = a.size();
    // Reorders the elements by bit-reversed index, with j counting in reversed binary beside i.
    // For n = 8, j runs 4, 2, 6 for i = 1, 2, 3. Swapping only when i < j exchanges each pair
    // once; without the test the second visit would undo the first.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Joins transforms of half the length into longer ones, doubling each time. The halves only
    // line up for a power-of-two length.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * std::numbers::pi / static_cast<double>(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0, 0.0);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

} // namespace

MelFeatures::MelFeatures()
{
    m_window.resize(windowLength);
    for (int n = 0; n < windowLength; ++n) // symmetric Hann
        m_window[n] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / (windowLength - 1)));

    constexpr int bins = fftSize / 2 + 1;
    const double top = sampleRate / 2.0;
    // Band b rises from edge b to b + 1 and falls to b + 2, so 128 triangles need 130 edges and
    // neighbours overlap by half.
    std::vector<double> edges(bands + 2);
    const double melLow = hzToMel(0.0);
    const double melHigh = hzToMel(top);
    for (int i = 0; i < bands + 2; ++i)
        edges[i] = melToHz(melLow + (melHigh - melLow) * i / (bands + 1));
    m_filters.assign(static_cast<std::size_t>(bands) * bins, 0.0f);
    // Starting at first = bins and last = -1 makes the summing loop in compute empty for a band in
    // which no bin gets a weight.
    m_firstBin.assign(bands, bins);
    m_lastBin.assign(bands, -1);
    for (int b = 0; b < bands; ++b) {
        // A triangle this high has an area of one over its width in Hz, so wide high bands do not
        // outweigh narrow low ones.
        const double area = 2.0 / (edges[b + 2] - edges[b]);
        for (int k = 0; k < bins; ++k) {
            // Bins lie 8000 / 256 = 31.25 Hz apart.
            const double f = top * k / (bins - 1);
            const double rising = (f - edges[b]) / (edges[b + 1] - edges[b]);
            const double falling = (edges[b + 2] - f) / (edges[b + 2] - edges[b + 1]);
            // The smaller slope is the triangle's side at f; outside the triangle it is negative
            // and is cut to zero.
            const double weight = std::max(0.0, std::min(rising, falling)) * area;
            if (weight > 0.0) {
                m_filters[static_cast<std::size_t>(b) * bins + k] = static_cast<float>(weight);
                m_firstBin[b] = std::min(m_firstBin[b], k);
                m_lastBin[b] = std::max(m_lastBin[b], k);
            }
        }
    }
}

std::vector<float> MelFeatures::compute(std::span<const float> samples, int* frames) const
{
    const int count = static_cast<int>(samples.size() / hop);
    *frames = 0;
    if (count < 2)
        return {};
    constexpr int bins = fftSize / 2 + 1;
    constexpr double preemphasis = 0.97;
    // Keeps the logarithm finite: a silent band gives about -16.6 instead of minus infinity.
    const double floor = std::ldexp(1.0, -24);

    // The emphasised signal, with the first sample kept as it is.
    const auto n = static_cast<long>(samples.size());
    std::vector<double> x(samples.size());
    for (long i = 0; i < n; ++i)
        x[i] = samples[i] - (i > 0 ? preemphasis * samples[i - 1] : 0.0);

    std::vector<float> out(static_cast<std::size_t>(count) * bands);
    std::vector<std::complex<double>> buffer(fftSize);
    std::vector<double> power(bins);
    for (int t = 0; t < count; ++t) {
        // A centred frame: the window's 400 samples sit in the middle of the 512-point FFT,
        // and samples before the start or past the end count as zero.
        std::fill(buffer.begin(), buffer.end(), std::complex<double>());
        // Frame 0 starts at sample -200, frame 1 at -40 and frame 2 at 120, hence the signed index
        // and the bounds test below.
        const long first = static_cast<long>(t) * hop - windowLength / 2;
        const int offset = (fftSize - windowLength) / 2;
        for (int k = 0; k < windowLength; ++k) {
            const long i = first + k;
            if (i >= 0 && i < n)
                buffer[offset + k] = x[i] * m_window[k];
        }
        fft(buffer);
        // The input is real, so the bins above 256 mirror those below and 257 are enough.
        // std::norm is the squared magnitude.
        for (int k = 0; k < bins; ++k)
            power[k] = std::norm(buffer[k]);
        for (int b = 0; b < bands; ++b) {
            double sum = 0.0;
            const float* row = &m_filters[static_cast<std::size_t>(b) * bins];
            for (int k = m_firstBin[b]; k <= m_lastBin[b]; ++k)
                sum += row[k] * power[k];
            out[static_cast<std::size_t>(t) * bands + b] = static_cast<float>(std::log(sum + floor));
        }
    }

    for (int b = 0; b < bands; ++b) {
        double mean = 0.0;
        for (int t = 0; t < count; ++t)
            mean += out[static_cast<std::size_t>(t) * bands + b];
        mean /= count;
        double squares = 0.0;
        for (int t = 0; t < count; ++t) {
            const double d = out[static_cast<std::size_t>(t) * bands + b] - mean;
            squares += d * d;
        }
        // The sample deviation divides by count - 1, which is why compute turns away fewer than
        // two frames. The small addend keeps a constant band from dividing by zero; it comes out
        // as zeros.
        const double deviation = std::sqrt(squares / (count - 1)) + 1e-5;
        for (int t = 0; t < count; ++t) {
            auto& v = out[static_cast<std::size_t>(t) * bands + b];
            v = static_cast<float>((v - mean) / deviation);
        }
    }
    *frames = count;
    return out;
}

} // namespace tolva::recognizer
