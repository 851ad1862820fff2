/*
 * Maps smoothing widths to octave counts and short names, parses names back, and smooths a per-bin
 * spectrum by averaging each bin over its fractional-octave band. smooth() first builds running
 * sums of the defined values and of their count in the caller's workspace. It then finds each
 * bin's band edges in entry positions and takes the difference of two interpolated integrals, so
 * each bin costs the same whatever the band's width. getOctaves supplies the band width, and
 * parse() searches the names getName returns in the order getAllWidths gives.
 */
#include "analysis/FractionalOctaveSmoothing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace analysis
{

const std::vector<FractionalOctaveSmoothing::Width>& FractionalOctaveSmoothing::getAllWidths()
{
    // The function-local static is built once, on the first call; its order is the order parse()
    // tries names in.
    static const std::vector<Width> widths { Width::none, Width::octave1, Width::octave2, Width::octave3, Width::octave6,
                                             Width::octave12, Width::octave24, Width::octave48, Width::variable };
    return widths;
}

double FractionalOctaveSmoothing::getOctaves (Width width, double frequency) noexcept
{
    switch (width)
    {
        case Width::none:      return 0.0;
        case Width::octave1:   return 1.0;
        case Width::octave2:   return 1.0 / 2.0;
        case Width::octave3:   return 1.0 / 3.0;
        case Width::octave6:   return 1.0 / 6.0;
        case Width::octave12:  return 1.0 / 12.0;
        case Width::octave24:  return 1.0 / 24.0;
        case Width::octave48:  return 1.0 / 48.0;
        case Width::variable:  break;
    }

    // The negated test sends NaN and every frequency up to 100 Hz, zero and negative included, to
    // 1/48.
    if (! (frequency > 100.0))
        return 1.0 / 48.0;

    if (frequency >= 10000.0)
        return 1.0 / 3.0;

    // E.g. 1 kHz gives 1 decade and 1/6 octave; 3162 Hz gives 1.5 decades and 1/6 + 0.5 · 1/6 =
    // 0.25 octave.
    const double decades = std::log10 (frequency / 100.0);   // 0 … 2
    return decades <= 1.0 ? 1.0 / 48.0 + (1.0 / 6.0 - 1.0 / 48.0) * decades
                          : 1.0 / 6.0 + (1.0 / 3.0 - 1.0 / 6.0) * (decades - 1.0);
}

const char* FractionalOctaveSmoothing::getName (Width width) noexcept
{
    switch (width)
    {
        case Width::none:      return "none";
        case Width::octave1:   return "1/1";
        case Width::octave2:   return "1/2";
        case Width::octave3:   return "1/3";
        case Width::octave6:   return "1/6";
        case Width::octave12:  return "1/12";
        case Width::octave24:  return "1/24";
        case Width::octave48:  return "1/48";
        case Width::variable:  return "var";
    }

    // Reached only by a value outside the enumerators.
    return "none";
}

bool FractionalOctaveSmoothing::parse (const char* name, Width& width) noexcept
{
    if (name == nullptr)
        return false;

    for (auto w : getAllWidths())
    {
        // Accepts the exact short name or, for names starting with "1/", the part after it, so
        // "12" matches 1/12; "none" and "var" have no such form.
        if (std::strcmp (name, getName (w)) == 0 || (std::strncmp (getName (w), "1/", 2) == 0 && std::strcmp (name, getName (w) + 2) == 0))
        {
            width = w;
            return true;
        }
    }

    // "variable" is the one long form getName never returns.
    if (std::strcmp (name, "variable") == 0)
    {
        width = Width::variable;
        return true;
    }

    return false;
}

void FractionalOctaveSmoothing::smooth (const double* values, int numBins, int firstBin, double binHz, Width width,
                                        std::vector<double>& smoothed, std::vector<double>& workspace)
{
    smoothed.resize ((size_t) std::max (0, numBins));

    if (width == Width::none)
    {
        std::copy (values, values + numBins, smoothed.begin());
        return;
    }

    // Running sums of value and of weight (1 where defined) up to the start of each entry:
    // sums[2j] and sums[2j + 1] cover entries 0 … j − 1.
    workspace.resize (2 * (size_t) numBins + 2);
    // Sums start at zero, so an integral at position 0 reads zero value and weight.
    workspace[0] = workspace[1] = 0.0;

    for (int j = 0; j < numBins; ++j)
    {
        // NaN and infinity add nothing to either sum, so they drop out of every mean.
        const bool defined = std::isfinite (values[j]);
        workspace[2 * (size_t) j + 2] = workspace[2 * (size_t) j] + (defined ? values[j] : 0.0);
        workspace[2 * (size_t) j + 3] = workspace[2 * (size_t) j + 1] + (defined ? 1.0 : 0.0);
    }

    // Integral of the piecewise-constant spectrum from the left edge of entry 0 to position p
    // (in entries, entry j covering j … j + 1).
    auto integral = [&] (double p, double& value, double& weight)
    {
        // Clamping clips the band to the given bins; capping j at numBins − 1 lets p = numBins
        // read the last entry with part 1. E.g. p = 2.25 adds a quarter of entry 2 to the sums
        // over entries 0 and 1.
        p = std::clamp (p, 0.0, (double) numBins);
        const int j = std::min ((int) p, numBins - 1);
        const double part = p - j;
        const bool defined = std::isfinite (values[j]);
        value = workspace[2 * (size_t) j] + (defined ? part * values[j] : 0.0);
        weight = workspace[2 * (size_t) j + 1] + (defined ? part : 0.0);
    };

    for (int j = 0; j < numBins; ++j)
    {
        const double bin = (double) (firstBin + j);
        // Only the variable width depends on this frequency, bin · binHz.
        const double halfWidth = 0.5 * getOctaves (width, bin * binHz);
        // E.g. 1/3 octave gives 2^(1/6) ≈ 1.122, so bin 100's band is about 89.1 … 112.2 bins.
        const double factor = std::exp2 (halfWidth);

        // Band edges in entry positions: bin b's piece starts at b − ½, i.e. at entry position
        // b − firstBin.
        double lo = bin / factor - firstBin + 0.5, hi = bin * factor - firstBin + 0.5;

        // A band narrower than a bin is the bin itself.
        if (hi - lo < 1.0)
        {
            // The value is copied as it is, NaN included.
            smoothed[(size_t) j] = values[j];
            continue;
        }

        double v0, w0, v1, w1;
        integral (lo, v0, w0);
        integral (hi, v1, w1);

        const double weight = w1 - w0;
        // Dividing by the weight averages over the defined part only; with no defined entry the
        // weight is about 0 and the result is NaN.
        smoothed[(size_t) j] = weight > 1e-12 ? (v1 - v0) / weight : std::numeric_limits<double>::quiet_NaN();
    }
}

} // namespace analysis
