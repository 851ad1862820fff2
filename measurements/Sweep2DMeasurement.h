#pragma once

#include "measurements/Measurement.h"

namespace analysis { class Sweep2DImage; }

/**
    The 2-D sweep: the time–frequency image of one whole long sine sweep through the path.
    Complete once the engine has published a capture written whole after begin().

    As figures it gives the image's level range; as its curve the frequency of the brightest
    row of each column against time (the swept tone as the path passed it, or the loudest
    harmonic where that is louder).
*/
class Sweep2DMeasurement : public Measurement
{
public:
    using Measurement::Measurement;

    int getAnalysisMode() const noexcept override;
    int getSignalType() const noexcept override;
    void begin (AudioThread& engine) override;
    double poll (AudioThread& engine) override;
    bool waitsForTrailingBlock() const noexcept override     { return false; }

    /** Image size the measurer uses (the view uses its graph area). */
    static constexpr int imageWidth = 512, imageHeight = 256;

    /** Copies the last published capture and builds `image` of width × height from it.
        The engine keeps two capture buffers and rewrites the published one a capture later:
        the copy is taken again when a new capture was published while it was made. Returns
        false when there is no capture yet. */
    static bool computeImage (AudioThread& engine, int width, int height, analysis::Sweep2DImage& image);

protected:
    MeasurementResult extractResult (const Path& path, const analysis::PerformanceRange& sharedRange) override;

private:
    juce::int64 capturesAtStart = 0;
};
