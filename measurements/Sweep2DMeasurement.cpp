/*
 * Measures one whole long sine sweep through the path as a time–frequency image. begin() records
 * the engine's capture counter, and poll() completes only once that counter has moved past it;
 * until then it gives a block-count estimate. computeImage copies the published capture under
 * resultLock and retries if a new capture finished during the copy. extractResult reports the
 * image's level range and traces the brightest row of each column as a frequency-over-time curve.
 */
#include "measurements/Sweep2DMeasurement.h"
#include "analysis/Sweep2DImage.h"
#include "engine/AudioThread.h"

#include <vector>

int Sweep2DMeasurement::getAnalysisMode() const noexcept   { return AnalysisMode::harmonic; }
int Sweep2DMeasurement::getSignalType() const noexcept     { return SignalType::longSweep; }

void Sweep2DMeasurement::begin (AudioThread& engine)
{
    Measurement::begin (engine);
    // The capture in progress at this point may have begun before begin(), so only a later capture
    // counts.
    capturesAtStart = engine.capturesCompleted.load();
}

double Sweep2DMeasurement::poll (AudioThread& engine)
{
    Measurement::poll (engine);

    if (engine.capturesCompleted.load() > capturesAtStart)
        return 1.0;

    // Progress only: blocks seen against two sweeps (the first one may have begun earlier).
    const double sweepBlocks = (double) analysis::Sweep2DImage::sweepLength / engine.blockSize;
    // For a sweep 100 blocks long, progress reads 0.5 after 100 blocks. It is capped at 0.99 so
    // that only a newly completed capture reports 1.
    return juce::jmin (0.99, blocksSeen / (2.0 * sweepBlocks));
}

bool Sweep2DMeasurement::computeImage (AudioThread& engine, int width, int height, analysis::Sweep2DImage& image)
{
    std::vector<double> left, right;
    bool stereo = false;

    // After 8 copies that each overlapped a new capture, it gives up and returns false.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const auto generation = engine.capturesCompleted.load();
        {
            const juce::ScopedLock sl (engine.resultLock);
            const double* l = engine.sweep2DLeft.load();
            const double* r = engine.sweep2DRight.load();

            if (l == nullptr)
                return false;

            // The length comes from the first left buffer and is used for the right copy too.
            const auto length = engine.sweep2DBufferLeft[0].size();
            left.assign (l, l + length);
            // The right channel is used only when it is published and more than one channel is
            // measured.
            stereo = r != nullptr && engine.getNumMeasuredChannels() > 1;

            if (stereo)
                right.assign (r, r + length);
        }

        // An unchanged counter means no capture was published during the copy. The image is then
        // built outside the lock.
        if (engine.capturesCompleted.load() == generation)
            return image.compute (left.data(), stereo ? right.data() : nullptr, (int) left.size(),
                                  engine.sampleRate, engine.blockSize, width, height);
    }

    return false;
}

MeasurementResult Sweep2DMeasurement::extractResult (const Path& path, const analysis::PerformanceRange&)
{
    MeasurementResult result;
    analysis::Sweep2DImage image;

    if (! computeImage (path.engine, imageWidth, imageHeight, image))
    {
        result.error = "No whole sweep of " + path.processor.getName() + " was published";
        return result;
    }

    result.figures->setProperty ("imageWidth", image.getWidth());
    result.figures->setProperty ("imageHeight", image.getHeight());
    result.figures->setProperty ("lowestLevelDb", number (image.getLowestLevel()));
    result.figures->setProperty ("highestLevelDb", number (image.getHighestLevel()));

    // Column c is the 2048-sample frame that starts at c · (T − 2048/fs) / (W − 1): its centre
    // is the time the curve gives it.
    const double fs = path.engine.sampleRate;
    const double frame = analysis::Sweep2DImage::transformLength / fs;
    const double duration = analysis::Sweep2DImage::getDuration (path.engine.sampleRate);
    analysis::Curve ridge;

    for (int column = 0; column < image.getWidth(); ++column)
    {
        // On ties the lowest row wins, because only a strictly greater level replaces it.
        int brightest = 0;

        for (int row = 1; row < image.getHeight(); ++row)
            if (image.getLevel (column, row) > image.getLevel (column, brightest))
                brightest = row;

        // Column 0's centre lies at frame/2 and the last column's at duration − frame/2. The jmax
        // keeps a one-column image from dividing by zero.
        const double time = column * (duration - frame) / juce::jmax (1, image.getWidth() - 1) + 0.5 * frame;
        ridge.push_back ({ (float) time, (float) image.getRowFrequency (brightest) });
    }

    result.curves.push_back (std::move (ridge));
    return result;
}
