#include "noise.h"

#include "four_lanes.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace kv512 {

const char* NoiseName(TNoise noise)
{
    switch (noise) {
    case TNoise::Wpm: return "WPM";
    case TNoise::Fpm: return "FPM";
    case TNoise::Wfm: return "WFM";
    case TNoise::Ffm: return "FFM";
    case TNoise::Rwfm: return "RWFM";
    case TNoise::Fwfm: return "FWFM";
    case TNoise::Rrfm: return "RRFM";
    }
    return "?";
}

double Lag1Autocorrelation(std::span<const double> v)
{
    if (v.size() < 2)
        return 0;
    double mean = 0;
    for (double x : v)
        mean += x;
    mean /= double(v.size());
    double products = 0, squares = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double d = v[i] - mean;
        squares += d * d;
        if (i + 1 < v.size())
            products += d * (v[i + 1] - mean);
    }
    return squares > 0 ? products / squares : 0;
}

namespace {

constexpr std::size_t AutocorrelationPoints = 30;

// Averages of m frequencies (phase differences over m, in the phase's unit per tau0).
std::vector<double> Averages(std::span<const double> x, std::size_t m)
{
    std::vector<double> out;
    for (std::size_t i = 0; i + m < x.size(); i += m)
        out.push_back((x[i + m] - x[i]) / double(m));
    return out;
}

// The B1 ratio expected for n averages when the Allan variance goes as tau^mu.
double B1Theory(double n, int mu)
{
    switch (mu) {
    case 0: return n * std::log(n) / (2 * (n - 1) * std::log(2.0));
    case -1: return 1;
    case -2: return (n * n - 1) / (1.5 * n * (n - 1));
    default: return n * (1 - std::pow(n, mu)) / (2 * (n - 1) * (1 - std::pow(2.0, mu)));
    }
}

// R(n), modified over overlapping Allan variance, expected for white and
// flicker phase (the flicker one for a measurement bandwidth of half the
// sampling rate).
double RnWhitePhase(double m)
{
    return 1 / m;
}
double RnFlickerPhase(double m)
{
    constexpr double Pi = 3.14159265358979323846;
    const double modified = 3 * std::log(256.0 / 27.0) / (8 * Pi * Pi);
    const double allan = (1.038 + 3 * std::log(Pi * m)) / (4 * Pi * Pi);
    return modified / allan;
}

// sum v[k], sum u v[k] and sum (u^2 - k) v[k] for v[k] = phase[k m], k = 0 ..
// n - 1, u = k - centre; four points abreast.
KV512_ALSO_AVX2
void Numerators(const double* phase, std::size_t m, std::size_t n, double centre, double k, double num[3])
{
    constexpr std::size_t Ahead = 16;  // at a large m, every point is a cache line of its own
    const bool sparse = m >= 8;
    TFour sum{}, linear{}, quadratic{};
    TFour u = TFour{0, 1, 2, 3} - centre;
    const TFour four = SplatFour(4), kk = SplatFour(k);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4, u += four) {
        if (sparse && i + 4 + Ahead <= n)
            for (std::size_t j = 0; j < 4; ++j)
                __builtin_prefetch(phase + (i + Ahead + j) * m);
        const TFour v{phase[i * m], phase[(i + 1) * m], phase[(i + 2) * m], phase[(i + 3) * m]};
        sum += v;
        linear += u * v;
        quadratic += (u * u - kk) * v;
    }
    num[0] = LaneTotal(sum);
    num[1] = LaneTotal(linear);
    num[2] = LaneTotal(quadratic);
    for (; i < n; ++i) {
        const double ui = double(i) - centre, v = phase[i * m];
        num[0] += v;
        num[1] += ui * v;
        num[2] += (ui * ui - k) * v;
    }
}

// The decimated phase v[k] = phase[k m], k = 0 .. n - 1, less its least-
// squares quadratic, differenced d times; read without copying the run.
class TDecimatedResidual {
public:
    TDecimatedResidual(std::span<const double> phase, std::size_t m) : Phase(phase), M(m)
    {
        N = (phase.size() - 1) / m + 1;
        Centre = (double(N) - 1) / 2;
        // Orthogonal polynomials on 0..n-1: 1, u, u^2 - k with u = k - centre;
        // their squares summed in closed form: sum u^2 = n (n^2 - 1) / 12,
        // sum u^4 = n (n^2 - 1) (3 n^2 - 7) / 240.
        const double n = double(N);
        K = (n * n - 1) / 12;
        const double den[3] = {n, n * K, n * (n * n - 1) * (3 * n * n - 7) / 240 - n * K * K};
        double num[3] = {0, 0, 0};
        Numerators(Phase.data(), M, N, Centre, K, num);
        for (int j = 0; j < 3; ++j)
            Coefficient[j] = den[j] > 0 ? num[j] / den[j] : 0;
    }

    std::size_t Count() const { return N; }
    // At a large m each point is a cache line of its own, too far from the
    // last for the processor to fetch it ahead: asked for a few points ahead.
    void Prefetch(std::size_t k) const
    {
        if (k + PrefetchAhead < N)
            __builtin_prefetch(&Phase[(k + PrefetchAhead) * M]);
    }
    double At(std::size_t k) const
    {
        const double u = double(k) - Centre;
        return Phase[k * M] - Coefficient[0] - Coefficient[1] * u - Coefficient[2] * (u * u - K);
    }

private:
    static constexpr std::size_t PrefetchAhead = 16;

    std::span<const double> Phase;
    std::size_t M, N = 0;
    double Centre = 0, K = 0, Coefficient[3] = {0, 0, 0};
};

// The value w3 and its first three differences back over w2, w1, w0 (one
// value or four abreast).
template <typename T>
KV512_LANES void Differences(T w3, T w2, T w1, T w0, T out[4])
{
    out[0] = w3;
    out[1] = w3 - w2;
    out[2] = w3 - 2 * w2 + w1;
    out[3] = w3 - 3 * w2 + 3 * w1 - w0;
}

// For k = 4 .. n - 1, added to sum, squares and products: the residual and
// its first three differences v_d at k, their squares, and v_d(k - 1) v_d(k).
// Block by block: the residuals of a block (and the four before it) first,
// then the sums four steps abreast.
KV512_ALSO_AVX2
void LaggedSums(const TDecimatedResidual& r, double sum[4], double squares[4], double products[4])
{
    constexpr std::size_t Block = 256;
    double residual[Block + 4];
    TFour s[4] = {}, q[4] = {}, p[4] = {};
    double oddSum[4] = {}, oddSquares[4] = {}, oddProducts[4] = {};
    const std::size_t n = r.Count();
    for (std::size_t k0 = 4; k0 < n; k0 += Block) {
        const std::size_t length = std::min(Block, n - k0);
        for (std::size_t j = 0; j < length + 4; ++j) {  // residual[j]: the residual at k0 - 4 + j
            r.Prefetch(k0 - 4 + j);
            residual[j] = r.At(k0 - 4 + j);
        }
        std::size_t t = 0;
        for (; t + 4 <= length; t += 4) {
            const TFour r4 = LoadFour(residual + t + 4), r3 = LoadFour(residual + t + 3),
                        r2 = LoadFour(residual + t + 2), r1 = LoadFour(residual + t + 1), r0 = LoadFour(residual + t);
            TFour v[4], before[4];
            Differences(r4, r3, r2, r1, v);
            Differences(r3, r2, r1, r0, before);
            for (int d = 0; d < 4; ++d) {
                s[d] += v[d];
                q[d] += v[d] * v[d];
                p[d] += before[d] * v[d];
            }
        }
        for (; t < length; ++t) {
            const double* w = residual + t;
            double v[4], before[4];
            Differences(w[4], w[3], w[2], w[1], v);
            Differences(w[3], w[2], w[1], w[0], before);
            for (int d = 0; d < 4; ++d) {
                oddSum[d] += v[d];
                oddSquares[d] += v[d] * v[d];
                oddProducts[d] += before[d] * v[d];
            }
        }
    }
    for (int d = 0; d < 4; ++d) {
        sum[d] += LaneTotal(s[d]) + oddSum[d];
        squares[d] += LaneTotal(q[d]) + oddSquares[d];
        products[d] += LaneTotal(p[d]) + oddProducts[d];
    }
}

// Lag-1 autocorrelations of the residual and its first three differences,
// in one pass over the decimated phase.
void DifferenceLags(const TDecimatedResidual& r, double lag[4])
{
    double sum[4] = {}, squares[4] = {}, products[4] = {}, previous[4] = {}, first[4] = {}, last[4] = {};
    std::size_t count[4] = {};
    double window[4] = {};  // the residuals at k - 3 .. k
    auto step = [&](std::size_t k, int orders) {
        window[0] = window[1];
        window[1] = window[2];
        window[2] = window[3];
        r.Prefetch(k);
        window[3] = r.At(k);
        double v[4];
        Differences(window[3], window[2], window[1], window[0], v);
        for (int d = 0; d < orders; ++d) {
            sum[d] += v[d];
            squares[d] += v[d] * v[d];
            if (count[d] > 0)
                products[d] += previous[d] * v[d];
            else
                first[d] = v[d];
            previous[d] = last[d] = v[d];
            ++count[d];
        }
    };
    // The d-th difference from k = d on; from k = 4 every order has begun,
    // and the rest goes four steps abreast over the residuals of a block.
    const std::size_t n = r.Count();
    for (std::size_t k = 0; k < std::min<std::size_t>(n, 4); ++k)
        step(k, std::min(int(k) + 1, 4));
    if (n > 4) {
        LaggedSums(r, sum, squares, products);
        double lastValues[4];
        Differences(r.At(n - 1), r.At(n - 2), r.At(n - 3), r.At(n - 4), lastValues);
        for (int d = 0; d < 4; ++d) {
            last[d] = lastValues[d];
            count[d] += n - 4;
        }
    }
    for (int d = 0; d < 4; ++d) {
        const double n = double(count[d]);
        const double mean = n > 0 ? sum[d] / n : 0;
        const double variance = squares[d] - n * mean * mean;
        const double lagged = products[d] - mean * (2 * sum[d] - first[d] - last[d]) + (n - 1) * mean * mean;
        lag[d] = variance > 0 && n > 1 ? lagged / variance : 0;
    }
}

TNoiseEstimate FromLags(const double lag[4], int dmax)
{
    for (int d = 0;; ++d) {
        const double r1 = lag[d];
        const double delta = r1 > -0.9 ? r1 / (1 + r1) : -9;
        if (delta < 0.25 || d >= dmax) {
            const int alpha = std::clamp(2 - int(std::lround(2 * delta)) - 2 * d, 2 - 2 * dmax, 2);
            return TNoiseEstimate{TNoise(alpha), true};
        }
    }
}

// Barnes' B1 ratio at m and what follows from it, for both families at once:
// B1 and the Allan variance it divides by are the same for both, and R(n)
// (two more passes over the run) is summed at most once, when a family's
// slope says white or flicker phase.
class TB1Method {
public:
    TB1Method(std::span<const double> phase, std::size_t m) : Phase(phase), M(m)
    {
        const std::vector<double> averages = Averages(phase, m);
        N = double(averages.size());
        if (averages.size() < 4)
            return;
        Enough = true;
        double mean = 0;
        for (double a : averages)
            mean += a;
        mean /= N;
        double spread = 0;
        for (double a : averages)
            spread += (a - mean) * (a - mean);
        spread /= N - 1;
        // The Allan variance from every overlapping term: steadier than from
        // the few averages alone.
        double allan = 0;
        const std::size_t count = phase.size() - 2 * m;
        for (std::size_t i = 0; i < count; ++i) {
            const double s = (phase[i + 2 * m] - 2 * phase[i + m] + phase[i]) / double(m);
            allan += s * s;
        }
        allan /= 2 * double(count);
        Flat = !(allan > 0);
        B1 = Flat ? 0 : spread / allan;
    }

    std::optional<TNoiseEstimate> Estimate(int dmax)
    {
        if (!Enough)
            return std::nullopt;
        if (Flat)
            return TNoiseEstimate{TNoise::Wpm, false};
        // The Allan variance's slope mu: from 1 (random-walk frequency; up to 3
        // for the Hadamard family) down to -2 (white or flicker phase).
        const int highest = dmax >= 3 ? 3 : 1;
        int mu = -2;
        for (int candidate = highest; candidate > -2; --candidate)
            if (B1 > std::sqrt(B1Theory(N, candidate) * B1Theory(N, candidate - 1))) {
                mu = candidate;
                break;
            }
        if (mu > -2)
            return TNoiseEstimate{TNoise(-mu - 1), false};
        return TNoiseEstimate{WhiteOrFlickerPhase(), false};
    }

private:
    // White or flicker phase: R(n) from the overlapping sums over the whole run.
    TNoise WhiteOrFlickerPhase()
    {
        if (!PhaseNoise)
            PhaseNoise = ByRn();
        return *PhaseNoise;
    }

    TNoise ByRn() const
    {
        const std::span<const double> phase = Phase;
        const std::size_t m = M;
        const std::size_t points = phase.size();
        if (points < 3 * m + 1)
            return TNoise::Wpm;
        const std::size_t count = points - 2 * m;
        auto second = [&](std::size_t i) { return phase[i + 2 * m] - 2 * phase[i + m] + phase[i]; };
        double overlapping = 0, modified = 0, inner = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const double s = second(i);
            overlapping += s * s;
            if (i < m)
                inner += s;
        }
        overlapping /= double(count);
        std::size_t terms = 0;
        for (std::size_t j = 0;; ++j) {
            modified += inner * inner;
            ++terms;
            if (j + m >= count)
                break;
            inner += second(j + m) - second(j);
        }
        modified /= double(terms) * double(m) * double(m);
        const double rn = overlapping > 0 ? modified / overlapping : 1;
        const double boundary = std::sqrt(RnWhitePhase(double(m)) * RnFlickerPhase(double(m)));
        return rn > boundary ? TNoise::Fpm : TNoise::Wpm;
    }

    std::span<const double> Phase;
    std::size_t M;
    double N = 0, B1 = 0;
    bool Enough = false, Flat = false;
    std::optional<TNoise> PhaseNoise;
};

}  // namespace

std::optional<TNoiseEstimate> IdentifyNoise(std::span<const double> phase, std::size_t m, int dmax)
{
    const TNoisePair both = IdentifyNoises(phase, m);
    return dmax >= 3 ? both.Hadamard : both.Allan;
}

TNoisePair IdentifyNoises(std::span<const double> phase, std::size_t m)
{
    TNoisePair out;
    if (m < 1 || phase.size() < 2)
        return out;
    if ((phase.size() - 1) / m + 1 >= AutocorrelationPoints) {
        const TDecimatedResidual residual(phase, m);
        double lag[4];
        DifferenceLags(residual, lag);
        out.Allan = FromLags(lag, 2);
        out.Hadamard = FromLags(lag, 3);
        return out;
    }
    TB1Method b1(phase, m);
    out.Allan = b1.Estimate(2);
    out.Hadamard = b1.Estimate(3);
    return out;
}

}  // namespace kv512
