#pragma once

#include <cstdint>
#include <memory>
#include <vector>

template <typename T> class FFTReal;

namespace analysis
{

/**
    Time–frequency image (spectrogram) of one published long sine sweep response, the size
    of the graph area: column c is time, row r frequency (row 0 at the bottom, 0 Hz, the top
    row near fs/2), so that harmonics and aliases of the swept tone show as extra lines.

    Each column is the average magnitude of both channels' 2048-point Blackman-windowed
    spectra, starting at sample trunc(c·(T − 2048/fs)/(W − 1)·trunc(fs)); each bin's
    magnitude is shared between the two nearest rows in proportion to its distance from
    them. Levels are 20·log10(v/2048) dB, −200 dB below 1e−10; the colours run blue, cyan,
    green, yellow, red from the image's lowest to its highest level.

    One object is the worker's workspace: buffers are reused and only grow when the image
    size does. Not thread-safe.
*/
class Sweep2DImage
{
public:
    static constexpr int transformLength = 2048;
    static constexpr int sweepLength = 262144;

    Sweep2DImage();
    ~Sweep2DImage();

    /** Sweep duration T = 262144/fs seconds. */
    static double getDuration (float sampleRate) noexcept     { return (double) sweepLength / sampleRate; }

    /** Builds levels and pixels from `numSamples` samples per channel (`right` may be null
        for a silent second channel). `blockSize` is the engine's block length, which sets the
        top of the frequency scale as on the other frequency axes. Returns false and leaves
        the previous image when width or height is below 1. */
    bool compute (const double* left, const double* right, int numSamples, float sampleRate,
                  int blockSize, int width, int height);

    int getWidth() const noexcept    { return width; }
    int getHeight() const noexcept   { return height; }

    /** Level in dB of column `column` (time) and row `row` (frequency, 0 at the bottom). */
    float getLevel (int column, int row) const noexcept   { return levels[(size_t) (column * height + row)]; }

    /** Frequency in Hz at the lower edge of row `row` (the row step times `row`). */
    double getRowFrequency (int row) const noexcept        { return row * rowStep; }

    float getLowestLevel() const noexcept    { return lowest; }
    float getHighestLevel() const noexcept   { return highest; }

    /** Opaque 0xAARRGGBB pixels, row by row from the top of the image (the highest
        frequency row) down, width × height values. */
    const std::vector<uint32_t>& getPixels() const noexcept   { return pixels; }

    /** The colour of `level` on the scale from `lowest` (blue) to `highest` (red); levels
        outside are clamped, and a scale of zero width gives the lowest colour. */
    static uint32_t levelToColour (float level, float lowest, float highest) noexcept;

private:
    std::unique_ptr<FFTReal<double>> transform;
    std::vector<double> frame, leftSpectrum, rightSpectrum;
    std::vector<double> grid;
    std::vector<float> levels;
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    double rowStep = 0.0;
    float lowest = 0.0f, highest = 0.0f;
};

} // namespace analysis
