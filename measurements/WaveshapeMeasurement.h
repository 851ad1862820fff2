#pragma once

#include "measurements/Measurement.h"
#include "analysis/ScopeCurves.h"

/**
    The oscilloscope's waveshape mode: each channel's output against the sine it was given,
    shifted by the plug-in's latency (where the oscilloscope's offset starts out), with the
    sine's tone figures. Complete after a few blocks.
*/
class WaveshapeMeasurement : public Measurement
{
public:
    using Measurement::Measurement;

    int getAnalysisMode() const noexcept override;
    int getSignalType() const noexcept override;

    /** Scratch space of one transfer curve: the input copy and the sort's buffers. */
    struct Workspace
    {
        std::vector<double> input;
        analysis::ScopeCurves::Workspace sort;
    };

    /** The transfer curve of one channel in plot coordinates. Takes the engine's signalLock
        and resultLock, one after the other. Allocates nothing once the workspace has held a
        block of this length. */
    static void computeCurve (AudioThread& engine, int channel, int offset, Workspace& workspace, analysis::Curve& curve);

    /** The channel of the engine's test signal that fed output curve `channel`: in mid/side
        the signal goes to input 0 alone and both mid and side come from it; an output beyond
        the processor's inputs (a mono-input plug-in's second output) was fed by input 0 as
        well, as far as the test signal goes. */
    static int inputChannelFor (const AudioThread& engine, int channel);

protected:
    MeasurementResult extractResult (const Path& path, const analysis::PerformanceRange& sharedRange) override;
};
