/*
 * Computes data-sheet figures from unwindowed coherent spectra. Each per-tone figure takes its
 * bins from band(), reads bin powers through SpectrumMeasures and forms dB ratios with toDb, so a
 * zero ratio reads −inf rather than failing. floorDb supplies the floor that harmonic() holds each
 * harmonic against. magnitudeResponse turns an impulse-response spectrum into points, and
 * responseFigures reduces those to reference gain, deviation and −3 dB corners. LevelSearch is
 * driven from outside: read nextLevel(), measure there, record() the THD, and repeat until
 * isDone().
 */
#include "analysis/SpecSheetMeasures.h"
#include "analysis/SpectrumMeasures.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace analysis
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    double toDb (double powerRatio) noexcept
    {
        // Zero, negative and NaN ratios all give −inf, so a silent bin reads as infinitely far
        // down.
        return powerRatio > 0.0 ? 10.0 * std::log10 (powerRatio) : -std::numeric_limits<double>::infinity();
    }
}

SpecSheetMeasures::Band SpecSheetMeasures::band (double sampleRate, int blockSize) noexcept
{
    Band b;

    // A bad rate or too short a block leaves the default 1 … 0, which contains nothing and has
    // size 0.
    if (! (sampleRate > 0.0) || blockSize < 4)
        return b;

    // A billionth of a bin of allowance, so that a bin lying exactly on an edge is in.
    const double perBin = sampleRate / blockSize;
    // Example: fs 48000 and N 4096 give 11.71875 Hz per bin; 20 / 11.71875 = 1.71, so first = 2,
    // and 20000 / 11.71875 = 1706.67, so last = 1706, below 2047.
    b.first = std::max (1, (int) std::ceil (bandLowHz / perBin - 1.0e-9));
    b.last = std::min (blockSize / 2 - 1, (int) std::floor (bandHighHz / perBin + 1.0e-9));
    return b;
}

std::optional<double> SpecSheetMeasures::thdNDb (const double* spectrum, int blockSize, double sampleRate, int bin) noexcept
{
    const auto b = band (sampleRate, blockSize);

    // The tone's own bin is left out of the sum below, and bin 0 is never in the band, so DC never
    // counts as noise.
    if (! b.contains (bin) || ! SpectrumMeasures::hasFundamental (spectrum, blockSize, bin))
        return std::nullopt;

    double rest = 0.0;

    for (int k = b.first; k <= b.last; ++k)
        if (k != bin)
            rest += SpectrumMeasures::binPower (spectrum, blockSize, k);

    return toDb (rest / SpectrumMeasures::binPower (spectrum, blockSize, bin));
}

std::optional<double> SpecSheetMeasures::thdDb (const double* spectrum, int blockSize, double sampleRate, int bin) noexcept
{
    const auto b = band (sampleRate, blockSize);

    // Harmonics are summed while they stay at or below last: bin 500 with last 1706 sums bins 1000
    // and 1500.
    if (bin < 1 || ! b.contains (2 * bin) || ! SpectrumMeasures::hasFundamental (spectrum, blockSize, bin))
        return std::nullopt;

    double harmonics = 0.0;

    for (int k = 2 * bin; k <= b.last; k += bin)
        harmonics += SpectrumMeasures::binPower (spectrum, blockSize, k);

    return toDb (harmonics / SpectrumMeasures::binPower (spectrum, blockSize, bin));
}

double SpecSheetMeasures::floorDb (const double* spectrum, int blockSize, double sampleRate, int bin)
{
    const double fundamental = SpectrumMeasures::binPower (spectrum, blockSize, bin);
    const auto b = band (sampleRate, blockSize);
    std::vector<double> powers;
    powers.reserve ((size_t) std::max (0, b.size()));

    for (int k = b.first; k <= b.last; ++k)
        if (k != bin)
            powers.push_back (SpectrumMeasures::binPower (spectrum, blockSize, k));

    // With no other in-band bin or no fundamental, only the resolution floor is left to report.
    if (powers.empty() || ! (fundamental > 0.0))
        return resolutionFloorDb;

    // nth_element puts the upper median of an even count at size / 2 in linear time and leaves the
    // rest unordered.
    const auto middle = powers.begin() + (std::ptrdiff_t) (powers.size() / 2);
    std::nth_element (powers.begin(), middle, powers.end());
    return std::max (resolutionFloorDb, toDb (*middle / fundamental));
}

SpecSheetMeasures::Harmonic SpecSheetMeasures::harmonic (const double* spectrum, int blockSize, int bin, int order,
                                                         double floor) noexcept
{
    Harmonic h;

    if (! SpectrumMeasures::hasFundamental (spectrum, blockSize, bin))
        return h;

    // The long long product cannot overflow int; a harmonic at or above N/2 is reported as
    // aboveNyquist instead of being read from a bin.
    if ((long long) bin * order >= blockSize / 2)
    {
        h.state = Harmonic::State::aboveNyquist;
        return h;
    }

    const double level = toDb (SpectrumMeasures::binPower (spectrum, blockSize, bin * order)
                               / SpectrumMeasures::binPower (spectrum, blockSize, bin));

    // Within the margin of the floor the level is not trusted: a floor of −130 dB reports
    // belowFloor at −120 dB.
    if (level >= floor + harmonicMarginDb)
    {
        h.state = Harmonic::State::measured;
        h.db = level;
    }
    else
    {
        h.state = Harmonic::State::belowFloor;
        h.db = floor + harmonicMarginDb;
    }

    return h;
}

//==============================================================================
double SpecSheetMeasures::aWeightingDb (double f) noexcept
{
    const double f2 = f * f;
    const double ra = 12194.0 * 12194.0 * f2 * f2
                    / ((f2 + 20.6 * 20.6) * std::sqrt ((f2 + 107.7 * 107.7) * (f2 + 737.9 * 737.9)) * (f2 + 12194.0 * 12194.0));
    // The +2 dB offset lifts R_A to about 0 dB near 1 kHz.
    return 20.0 * std::log10 (ra) + 2.0;
}

std::optional<double> SpecSheetMeasures::bandLevelDbfs (const double* spectrum, int blockSize, double sampleRate, bool aWeighted)
{
    const auto b = band (sampleRate, blockSize);
    double sum = 0.0;

    for (int k = b.first; k <= b.last; ++k)
    {
        double power = SpectrumMeasures::binPower (spectrum, blockSize, k);

        if (aWeighted)
            power *= std::pow (10.0, aWeightingDb (k * sampleRate / blockSize) / 10.0);

        sum += power;
    }

    // Mean square of the band: 2 Σ |X[k]|² / N² (one-sided bins of an unscaled transform);
    // re a full-scale sine's 1/2.
    const double meanSquare = 2.0 * sum / ((double) blockSize * blockSize);

    if (! (meanSquare > 0.0))
        return std::nullopt;

    // A full-scale sine on bin k has |X[k]| = N/2, so meanSquare is 2·(N²/4) / N² = 1/2 and the
    // result is 0 dBFS.
    return 10.0 * std::log10 (2.0 * meanSquare);
}

std::optional<double> SpecSheetMeasures::dcDbfs (double dc) noexcept
{
    if (dc == 0.0 || ! std::isfinite (dc))
        return std::nullopt;

    // A DC of 0.5 gives 20·log10 (0.707) ≈ −3.01 dBFS.
    return 20.0 * std::log10 (std::abs (dc) * std::sqrt (2.0));
}

double SpecSheetMeasures::mean (const double* samples, int numSamples) noexcept
{
    double sum = 0.0;

    for (int i = 0; i < numSamples; ++i)
        sum += samples[i];

    return numSamples > 0 ? sum / numSamples : 0.0;
}

SpecSheetMeasures::DynamicRange SpecSheetMeasures::dynamicRange (double thdNAtMinus60Db) noexcept
{
    // With the −160 dB floor the cap is 220 dB; a THD+N of −100 dB gives 160 dB, not held, while
    // NaN fails the test and yields the cap marked atFloor.
    const double cap = 60.0 - resolutionFloorDb;
    const double db = 60.0 - thdNAtMinus60Db;

    if (! (db < cap))
        return { cap, true };

    return { db, false };
}

//==============================================================================
std::vector<std::pair<double, double>> SpecSheetMeasures::magnitudeResponse (const double* spectrum, int blockSize,
                                                                            double sampleRate, double height)
{
    std::vector<std::pair<double, double>> points;
    points.reserve ((size_t) std::max (0, blockSize / 2 - 1));

    for (int k = 1; k < blockSize / 2; ++k)
        points.emplace_back (k * sampleRate / blockSize,
                             toDb (SpectrumMeasures::binPower (spectrum, blockSize, k) / (height * height)));

    return points;
}

SpecSheetMeasures::ResponseFigures SpecSheetMeasures::responseFigures (const std::vector<std::pair<double, double>>& response,
                                                                       double referenceHz)
{
    ResponseFigures figures;

    if (response.empty())
        return figures;

    size_t reference = 0;

    // On a tie the lower-frequency point stays the reference, since only a strictly closer point
    // replaces it.
    for (size_t i = 1; i < response.size(); ++i)
        if (std::abs (response[i].first - referenceHz) < std::abs (response[reference].first - referenceHz))
            reference = i;

    const double referenceDb = response[reference].second;
    figures.referenceHz = response[reference].first;

    // A reference of −inf or NaN leaves every gain figure empty, with only referenceHz set.
    if (! std::isfinite (referenceDb))
        return figures;

    figures.referenceGainDb = referenceDb;

    double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;

    for (const auto& [f, db] : response)
    {
        // The same billionth allowance as band(), so points exactly on a band edge count.
        if (f < bandLowHz - 1.0e-9 || f > bandHighHz + 1.0e-9)
            continue;

        lowest = std::min (lowest, db);
        highest = std::max (highest, db);
    }

    // No in-band point leaves highest at −inf, and a silent in-band point makes lowest −inf;
    // either way the deviation stays empty.
    if (std::isfinite (highest) && lowest <= highest)
        figures.deviationDb = std::isfinite (lowest) ? std::optional<double> (highest - lowest) : std::nullopt;

    const double target = referenceDb - 3.0;

    // Between a point above the target and the next one at or below it: the frequency where a
    // straight line over log f reaches the target (−inf counts as far below).
    auto crossing = [&] (size_t above, size_t below)
    {
        const double a = response[above].second, b = response[below].second;
        // A −inf point puts the crossing on the point above (t = 0). Example: a = −1, b = −5 and
        // target −3 give t = 0.5, the geometric mean of the two frequencies.
        const double t = std::isfinite (b) ? (a - target) / (a - b) : 0.0;
        const double la = std::log (response[above].first), lb = std::log (response[below].first);
        return std::exp (la + t * (lb - la));
    };

    // Walking down, the neighbour above the target is i + 1; walking up, below, it is i − 1.
    for (size_t i = reference; i-- > 0;)
        if (response[i].second <= target)
        {
            figures.lowerMinus3DbHz = crossing (i + 1, i);
            break;
        }

    for (size_t i = reference + 1; i < response.size(); ++i)
        if (response[i].second <= target)
        {
            figures.upperMinus3DbHz = crossing (i - 1, i);
            break;
        }

    return figures;
}

//==============================================================================
std::optional<double> SpecSheetMeasures::relativeLevelDb (const double* reference, const double* other, int blockSize, int bin) noexcept
{
    const double r = SpectrumMeasures::binPower (reference, blockSize, bin);

    if (! (r > 0.0))
        return std::nullopt;

    return toDb (SpectrumMeasures::binPower (other, blockSize, bin) / r);
}

std::optional<double> SpecSheetMeasures::relativePhaseDeg (const double* reference, const double* other, int blockSize, int bin) noexcept
{
    const int half = blockSize / 2;

    // Only bins 1 … N/2 − 1 have an imaginary part stored at N/2 + bin.
    if (bin < 1 || bin >= half)
        return std::nullopt;

    if (! (SpectrumMeasures::binPower (reference, blockSize, bin) > 0.0) || ! (SpectrumMeasures::binPower (other, blockSize, bin) > 0.0))
        return std::nullopt;

    // The layout stores −im X[k]: the phase of X[k] is atan2 (−stored, re).
    const double phaseReference = std::atan2 (-reference[half + bin], reference[bin]);
    const double phaseOther = std::atan2 (-other[half + bin], other[bin]);
    // remainder wraps into [−π, π]; an exact −180 is then moved to +180 to keep (−180, 180].
    double degrees = std::remainder (phaseOther - phaseReference, 2.0 * pi) * 180.0 / pi;

    if (degrees <= -180.0)
        degrees += 360.0;

    return degrees;
}

const std::vector<double>& SpecSheetMeasures::thirdOctaveFrequencies()
{
    // Built once on the first call; the returned reference stays valid from then on.
    static const std::vector<double> frequencies { 20, 25, 31.5, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630,
                                                   800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000,
                                                   12500, 16000, 20000 };
    return frequencies;
}

//==============================================================================
LevelSearch::LevelSearch (double lowestLevel, double highestLevel, double stepDb, double resolutionDb, double thresholdDb)
    : lowest (lowestLevel), highest (highestLevel), step (stepDb), resolution (resolutionDb), threshold (thresholdDb),
      next (lowestLevel)
{
}

void LevelSearch::record (std::optional<double> thdDb)
{
    // Records after the end are ignored, so the outcome and the measured list stay fixed.
    if (done)
        return;

    // NaN counts as empty: the search ends as notMeasured, and the level is not added to measured.
    if (! thdDb.has_value() || std::isnan (*thdDb))
    {
        done = true;
        outcome = Outcome::notMeasured;
        return;
    }

    const double current = next;
    measured.emplace_back (current, *thdDb);
    const bool reached = *thdDb >= threshold;

    if (! refining)
    {
        if (reached)
        {
            // Reaching the threshold at the very first level leaves no level below it, so there is
            // no bracket to refine.
            if (measured.size() == 1)
            {
                done = true;
                outcome = Outcome::reachedAtLowest;
                return;
            }

            refining = true;
            // The previous coarse level, still below the threshold, and this one form the first
            // bracket.
            below = measured[measured.size() - 2].first;
            belowThd = measured[measured.size() - 2].second;
            above = current;
            aboveThd = *thdDb;
        }
        else if (current >= highest)
        {
            done = true;
            outcome = Outcome::neverReached;
            return;
        }
        else
        {
            // The last step is cut to end exactly at highest: from −60 in steps of 3 with highest
            // −1 the levels run …, −6, −3, −1.
            next = std::min (highest, current + step);
            return;
        }
    }
    else if (reached)
    {
        above = current;
        aboveThd = *thdDb;
    }
    else
    {
        below = current;
        belowThd = *thdDb;
    }

    // Example: a 3 dB bracket halves to 1.5, 0.75, 0.375, 0.1875, 0.09375 and stops at 0.046875
    // under a 0.05 resolution, after six midpoints.
    if (above - below <= resolution + 1.0e-9)
    {
        done = true;
        outcome = Outcome::found;
        // THD in dB against level in dB is near a straight line over so small a bracket.
        const double t = std::isfinite (belowThd) && aboveThd > belowThd ? (threshold - belowThd) / (aboveThd - belowThd) : 1.0;
        level = below + std::clamp (t, 0.0, 1.0) * (above - below);
        return;
    }

    // The midpoint is measured next; its THD decides which end it replaces.
    next = 0.5 * (below + above);
}

} // namespace analysis
