/*
 * Each test builds a test signal, lets Sweep2DImage::compute turn it into a width × height grid of
 * levels plus a pixel buffer, and checks the result. A linear chirp's brightest row must follow
 * its swept frequency. A cubic distortion must add a line at three times that frequency. Levels
 * must map onto the blue-to-red colour scale, and low frequencies must sit at the bottom of the
 * pixels. Zero sizes, a one-pixel image, more rows than bins and silence are also covered.
 */
#include "analysis/Sweep2DImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace analysis;

namespace
{
    constexpr double pi = 3.141592653589793;
    constexpr float fs = 44100.0f;
    constexpr int blockSize = 16384;

    // A linear chirp from fa to fb over the sweep, and its instantaneous frequency.
    struct Chirp
    {
        double fa, fb;
        // A default member initialiser, so the brace lists below set only fa and fb, and every
        // chirp spans the image's own sweep duration.
        double duration = Sweep2DImage::getDuration (fs);

        // Linear in t: fa at t = 0, fb at t = duration, halfway between them at duration / 2.
        double frequencyAt (double t) const   { return fa + (fb - fa) * t / duration; }

        // The phase is the integral of frequencyAt, fa·t + (fb − fa)·t² / (2·duration), so its
        // derivative is exactly the frequency the tests predict. The sine is scaled to a peak of
        // 0.5 before shape is applied, and the vector always has sweepLength samples.
        std::vector<double> samples (double (*shape) (double)) const
        {
            std::vector<double> x (Sweep2DImage::sweepLength);

            for (size_t n = 0; n < x.size(); ++n)
            {
                const double t = n / (double) fs;
                x[n] = shape (0.5 * std::sin (2.0 * pi * (fa * t + 0.5 * (fb - fa) * t * t / duration)));
            }

            return x;
        }
    };

    double identity (double v)   { return v; }
    // For a sine of amplitude a, v³ holds (3 sin − sin 3ωt)/4, so this shape puts 2·a³/4 into the
    // third harmonic and leaves no even harmonics.
    double cubic (double v)      { return v + 2.0 * v * v * v; }

    // A linear scan of one column. The strict comparison keeps the lowest of equal rows, and a
    // one-row image gives row 0.
    int brightestRow (const Sweep2DImage& image, int column)
    {
        int best = 0;

        for (int r = 1; r < image.getHeight(); ++r)
            if (image.getLevel (column, r) > image.getLevel (column, best))
                best = r;

        return best;
    }

    // Time at the centre of column c's window.
    double columnTime (int c, int width)
    {
        // Column centres are spread evenly over the duration minus 2048 samples, leaving 1024 at
        // each end. Truncating to whole samples and adding 1024 gives the centre time: column 0
        // lies at 1024 / 44100 ≈ 23.2 ms. width must be above 1.
        const double step = (Sweep2DImage::getDuration (fs) - 2048.0 / fs) / (width - 1);
        return (std::trunc (c * step * std::trunc (fs)) + 1024.0) / fs;
    }
}

TEST (Sweep2DImage, RidgeFollowsTheSweptFrequency)
{
    const Chirp chirp { 500.0, 18000.0 };
    const auto x = chirp.samples (identity);

    Sweep2DImage image;
    // The same buffer is passed for both channels.
    ASSERT_TRUE (image.compute (x.data(), x.data(), (int) x.size(), fs, blockSize, 120, 90));
    ASSERT_EQ (image.getWidth(), 120);
    ASSERT_EQ (image.getHeight(), 90);

    const double rowStep = image.getRowFrequency (1);
    // Rows are evenly spaced, so with 90 rows the range divides into 89 steps, and row r is taken
    // as r · rowStep.
    EXPECT_NEAR (rowStep, (22050.0 - 22050.0 / 8191.0) / 89.0, 1e-9);

    for (int c = 0; c < 120; c += 7)
    {
        const double f = chirp.frequencyAt (columnTime (c, 120));
        // The ridge may miss the predicted row by at most one row.
        EXPECT_NEAR (brightestRow (image, c), f / rowStep, 1.0) << "column " << c << ", " << f << " Hz";
    }
}

TEST (Sweep2DImage, DistortionAddsALineAtTheThirdHarmonic)
{
    // The sweep stays low enough that its third harmonic, at most 12 kHz, is still below half the
    // sample rate.
    const Chirp chirp { 300.0, 4000.0 };
    const auto clean = chirp.samples (identity);
    const auto distorted = chirp.samples (cubic);

    Sweep2DImage cleanImage, distortedImage;
    // With a null second channel, compute still succeeds.
    ASSERT_TRUE (cleanImage.compute (clean.data(), nullptr, (int) clean.size(), fs, blockSize, 60, 200));
    ASSERT_TRUE (distortedImage.compute (distorted.data(), nullptr, (int) distorted.size(), fs, blockSize, 60, 200));

    const double rowStep = cleanImage.getRowFrequency (1);

    for (int c = 5; c < 60; c += 10)
    {
        const int third = (int) std::lround (3.0 * chirp.frequencyAt (columnTime (c, 60)) / rowStep);
        const float fundamental = distortedImage.getLevel (c, brightestRow (distortedImage, c));

        // v + 2v³ at peak 0.5: third harmonic 2·0.125/4 = 0.0625 against 1.375·... ≈ −18 dB.
        EXPECT_GT (distortedImage.getLevel (c, third), fundamental - 30.0f) << "column " << c;
        // The clean sweep must show almost nothing, at least 60 dB below the distorted
        // fundamental, in the row where the distorted one has its harmonic.
        EXPECT_LT (cleanImage.getLevel (c, third), fundamental - 60.0f) << "column " << c;
    }
}

TEST (Sweep2DImage, ColourScaleRunsBlueCyanGreenYellowRed)
{
    struct Case { float level; uint32_t colour; };
    const Case cases[] = {
        { -100.0f, 0xff0000ffu },   // lowest: blue
        { -120.0f, 0xff0000ffu },   // clamped
        {  -75.0f, 0xff00ffffu },   // a quarter: cyan
        {  -50.0f, 0xff00ff00u },   // half: green
        {  -25.0f, 0xffffff00u },   // three quarters: yellow
        {    0.0f, 0xffff0000u },   // highest: red
        {   10.0f, 0xffff0000u },   // clamped
        {  -87.5f, 0xff007fffu },   // halfway blue → cyan
    };

    // The scale runs from −100 to 0 here. Levels outside it clamp to the end colours.
    for (const auto& c : cases)
        EXPECT_EQ (Sweep2DImage::levelToColour (c.level, -100.0f, 0.0f), c.colour) << c.level;

    // A flat image has no scale: everything takes the lowest colour.
    EXPECT_EQ (Sweep2DImage::levelToColour (-200.0f, -200.0f, -200.0f), 0xff0000ffu);
}

TEST (Sweep2DImage, PixelsPutLowFrequenciesAtTheBottom)
{
    const Chirp chirp { 1000.0, 1000.0 };
    const auto x = chirp.samples (identity);

    Sweep2DImage image;
    ASSERT_TRUE (image.compute (x.data(), x.data(), (int) x.size(), fs, blockSize, 4, 50));

    const int row = brightestRow (image, 2);
    // Pixel rows run top-down while level rows run bottom-up, so level row r of a 4-wide, 50-high
    // image lands at pixel (49 − r) · 4 + column. The brightest level takes red, the top colour.
    EXPECT_EQ (image.getPixels()[(size_t) (49 - row) * 4 + 2], 0xffff0000u);
    EXPECT_EQ (image.getPixels().size(), 200u);
}

TEST (Sweep2DImage, DegenerateSizesAndSilence)
{
    const Chirp chirp { 2000.0, 2000.0 };
    const auto x = chirp.samples (identity);
    const std::vector<double> silence (Sweep2DImage::sweepLength, 0.0);

    Sweep2DImage image;
    // A zero width or height makes compute fail.
    EXPECT_FALSE (image.compute (x.data(), x.data(), (int) x.size(), fs, blockSize, 0, 10));
    EXPECT_FALSE (image.compute (x.data(), x.data(), (int) x.size(), fs, blockSize, 10, 0));

    // One column (the window at the start of the sweep) and one row: a finite image.
    ASSERT_TRUE (image.compute (x.data(), x.data(), (int) x.size(), fs, blockSize, 1, 1));
    EXPECT_TRUE (std::isfinite (image.getLevel (0, 0)));
    EXPECT_EQ (image.getPixels().size(), 1u);

    // Far more rows than bins: the top bins lie above the last row and are dropped.
    ASSERT_TRUE (image.compute (x.data(), x.data(), (int) x.size(), fs, blockSize, 2, 20000));
    // With 20000 rows each row is only about a hertz wide, so the 25 Hz tolerance spans many rows.
    EXPECT_NEAR (brightestRow (image, 1) * image.getRowFrequency (1), 2000.0, 25.0);

    ASSERT_TRUE (image.compute (silence.data(), silence.data(), (int) silence.size(), fs, blockSize, 8, 8));
    // Silence gives the −200 floor as both extremes, and that flat scale paints every pixel the
    // lowest colour.
    EXPECT_EQ (image.getLowestLevel(), -200.0f);
    EXPECT_EQ (image.getHighestLevel(), -200.0f);

    for (auto pixel : image.getPixels())
        ASSERT_EQ (pixel, 0xff0000ffu);
}
