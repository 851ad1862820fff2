/*
 * Builds a spectrogram image of a two-channel sweep response. compute windows 2048-sample frames
 * at evenly spaced starts, transforms both channels, and spreads each bin's averaged magnitude
 * over the two nearest rows of a column-major grid. It then converts the grid to dB while tracking
 * its range, and maps each level to a colour in a top-down pixel buffer. All buffers persist
 * between calls and are resized to the image.
 */
#include "analysis/Sweep2DImage.h"

#include "analysis/BlackmanWindow.h"
#include "fft/FFTReal.h"

#include <algorithm>
#include <cmath>

namespace analysis
{

Sweep2DImage::Sweep2DImage()
    : transform (std::make_unique<FFTReal<double>> (transformLength)),
      frame ((size_t) transformLength),
      leftSpectrum ((size_t) transformLength),
      rightSpectrum ((size_t) transformLength)
{
}

Sweep2DImage::~Sweep2DImage() = default;

bool Sweep2DImage::compute (const double* left, const double* right, int numSamples, float sampleRate,
                            int blockSize, int newWidth, int newHeight)
{
    // Returning before any member is touched leaves the previous image and its size intact.
    if (newWidth < 1 || newHeight < 1)
        return false;

    width = newWidth;
    height = newHeight;
    const auto cells = (size_t) width * (size_t) height;
    grid.assign (cells, 0.0);
    levels.resize (cells);
    pixels.resize (cells);

    const int half = transformLength / 2;
    const double* window = BlackmanWindow::get (transformLength);
    const double duration = getDuration (sampleRate);
    const double nyquist = sampleRate * 0.5;
    // Columns step so that the last frame ends at the sweep's end. A single column gives step 0:
    // one frame at the start.
    const double columnStep = width > 1 ? (duration - transformLength / (double) sampleRate) / (width - 1) : 0.0;

    // The rows reach up to fs/2 − (fs/2)/(N/2 − 1), a little below the top bin: the bins
    // beyond the last row's upper edge are dropped rather than written past the image.
    rowStep = height > 1 ? (nyquist - nyquist / (blockSize / 2 - 1)) / (height - 1) : nyquist;

    for (int c = 0; c < width; ++c)
    {
        // Example: fs = 48 kHz gives T ≈ 5.4613 s. With W = 101, column 1 starts at (5.4613 −
        // 0.0427)/100 s × 48000, truncated to 2600 samples.
        const auto start = (long long) (c * columnStep * std::trunc (sampleRate));

        for (int channel = 0; channel < 2; ++channel)
        {
            const double* source = channel == 0 ? left : right;

            for (int n = 0; n < transformLength; ++n)
            {
                const long long index = start + n;
                // Samples past numSamples, or a null channel, are zero-filled, so a short response
                // still gives full frames.
                frame[(size_t) n] = (source != nullptr && index < numSamples) ? source[index] * window[n] : 0.0;
            }

            transform->transform ((channel == 0 ? leftSpectrum : rightSpectrum).data(), frame.data());
        }

        double* column = grid.data() + (size_t) c * (size_t) height;

        // DC and the Nyquist bin are skipped.
        for (int k = 1; k < half; ++k)
        {
            const double magnitude = 0.5 * (std::hypot (leftSpectrum[(size_t) k], leftSpectrum[(size_t) (half + k)])
                                           + std::hypot (rightSpectrum[(size_t) k], rightSpectrum[(size_t) (half + k)]));
            // On this scale, bin N/2 − 1 maps to fs/2.
            const double frequency = k * nyquist / (half - 1);
            const int row = (int) std::floor (frequency / rowStep);

            if (row >= height)
                continue;

            // Linear split: a bin at 2.25 row steps puts 0.75 of its magnitude in row 2 and 0.25
            // in row 3. On the top row the upper share is dropped.
            column[row] += magnitude * ((row + 1) * rowStep - frequency) / rowStep;

            if (row + 1 < height)
                column[row + 1] += magnitude * (frequency - row * rowStep) / rowStep;
        }
    }

    lowest = highest = 0.0f;

    for (size_t i = 0; i < cells; ++i)
    {
        // The grid is scaled by the transform length before conversion. Anything under 1e-10 is
        // pinned at −200 dB.
        const double v = grid[i] / transformLength;
        levels[i] = v >= 1e-10 ? (float) (20.0 * std::log10 (v)) : -200.0f;

        // The first cell seeds both extremes.
        if (i == 0 || levels[i] < lowest)   lowest = levels[i];
        if (i == 0 || levels[i] > highest)  highest = levels[i];
    }

    for (int c = 0; c < width; ++c)
        for (int r = 0; r < height; ++r)
            pixels[(size_t) (height - 1 - r) * (size_t) width + (size_t) c] = levelToColour (getLevel (c, r), lowest, highest);

    return true;
}

uint32_t Sweep2DImage::levelToColour (float level, float lowestLevel, float highestLevel) noexcept
{
    const double lo = lowestLevel;
    const double range = (double) highestLevel - lo;
    // Clamping gives levels outside the scale the end colours.
    const double v = std::clamp ((double) level, lo, (double) highestLevel);

    double red = 0.0, green = 0.0, blue = 255.0;

    // A zero-width scale skips every branch and stays blue.
    if (range > 0.0)
    {
        // The scale has four equal quarters: green rises (blue to cyan), blue falls (to green),
        // red rises (to yellow), then green falls (to red). Example on −100 … 0 dB: −62.5 dB falls
        // in the second quarter and gets blue 127.
        if (v < lo + range / 4)
        {
            green = 255.0 * 4.0 * (v - lo) / range;
        }
        else if (v < lo + range / 2)
        {
            green = 255.0;
            blue = 255.0 * (4.0 * (lo + range / 4 - v) / range + 1.0);
        }
        else if (v < lo + 3.0 * range / 4)
        {
            red = 255.0 * 4.0 * (v - lo - range / 2) / range;
            green = 255.0;
            blue = 0.0;
        }
        else
        {
            red = 255.0;
            green = 255.0 * (4.0 * (lo + 3.0 * range / 4 - v) / range + 1.0);
            blue = 0.0;
        }
    }

    auto channel = [] (double x) { return (uint32_t) std::clamp ((int) x, 0, 255); };
    // Alpha is always 0xff, so every pixel is opaque.
    return 0xff000000u | (channel (red) << 16) | (channel (green) << 8) | channel (blue);
}

} // namespace analysis
