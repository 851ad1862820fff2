/*
 * Fits a Hammerstein model to one capture of an exponential sweep and reports its branch filter
 * curves. begin records how many captures the engine had completed. poll reports done once that
 * count rises, and otherwise estimates progress from blocks seen against three sweep periods.
 * extractResult describes the sweep from the engine's settings, waits while the engine is
 * publishing a capture, and analyses the left capture up to settings.order. For each branch curve
 * it records the level nearest the test frequency.
 */
#include "measurements/HammersteinMeasurement.h"
#include "analysis/HammersteinModel.h"
#include "analysis/HammersteinSpectra.h"
#include "analysis/HammersteinSweep.h"
#include "engine/AudioThread.h"

#include <algorithm>
#include <cmath>

int HammersteinMeasurement::getAnalysisMode() const noexcept   { return AnalysisMode::hammerstein; }
int HammersteinMeasurement::getSignalType() const noexcept     { return SignalType::impulse; }

void HammersteinMeasurement::begin (AudioThread& engine)
{
    Measurement::begin (engine);
    // Baseline for poll: only captures completed after this start count.
    capturesAtStart = engine.capturesCompleted.load();
}

double HammersteinMeasurement::poll (AudioThread& engine)
{
    Measurement::poll (engine);

    // The engine publishes only captures written whole since its start, latency or not:
    // the first one is a whole period. It comes at the end of the second or third sweep
    // period, depending on the latency.
    if (engine.capturesCompleted.load() > capturesAtStart)
        return 1.0;

    // Progress only: blocks seen against three sweep periods.
    const int period = juce::jmax (1, (int) (engine.hammersteinDuration * engine.sampleRate));
    // Held below 1 until a capture arrives: a 2 s sweep at 48 kHz is 96000 samples, so 100 blocks
    // of 1024 give 102400 / 288000, about 0.36.
    return juce::jmin (0.99, blocksSeen * (double) engine.blockSize / (3.0 * period));
}

MeasurementResult HammersteinMeasurement::extractResult (const Path& path, const analysis::PerformanceRange&)
{
    MeasurementResult result;
    auto& engine = path.engine;
    const float sampleRate = engine.sampleRate;

    analysis::HammersteinSweep sweep;
    sweep.duration = engine.hammersteinDuration;
    sweep.startFrequency = engine.hammersteinStart;
    sweep.endFrequency = engine.hammersteinEnd;
    sweep.sampleRate = sampleRate;
    sweep.amplitude = engine.harmonicAmplitude.load();

    // Spins until the engine clears its publishing flag, so the capture pointer is not loaded
    // while a new capture is being published.
    while (engine.hammersteinPublishing.load())
        juce::Thread::yield();

    analysis::HammersteinModel model;
    analysis::HammersteinSpectra spectra;
    const double* capture = engine.hammersteinLeft.load();
    // A null capture or a failed analysis both lead to the error below. The order is written
    // first, so it appears beside the error.
    const bool analysed = capture != nullptr && model.analyse (capture, sweep, settings.order, spectra);

    result.figures->setProperty ("order", settings.order);

    if (! analysed)
    {
        result.error = "The Hammerstein analysis of " + path.processor.getName() + " failed: no usable capture of "
                     + juce::String (sweep.getLength()) + " samples";
        return result;
    }

    std::vector<analysis::Curve> branches;
    const int count = analysis::HammersteinModel::computeBranchCurves (spectra, settings.order, sampleRate, branches);
    const auto axes = analysis::HammersteinModel::axes (sampleRate);
    // The bin of the test sine converted to Hz: 10 periods in a 1024-sample block at 48 kHz is
    // 468.75 Hz.
    const double testFrequency = engine.getSinePeriods() * (double) sampleRate / engine.blockSize;
    juce::Array<juce::var> branchFigures;

    for (int n = 0; n < count; ++n)
    {
        // Copied, so the branches vector keeps its unconverted curves.
        auto curve = branches[(size_t) n];
        convertToAxis (curve, axes);

        // The branch's level at the point nearest the test frequency.
        const auto nearest = std::min_element (curve.begin(), curve.end(), [&] (auto& a, auto& b)
                                               { return std::abs (a.x - testFrequency) < std::abs (b.x - testFrequency); });

        auto* branch = new juce::DynamicObject();
        // Branches are numbered from 1.
        branch->setProperty ("branch", n + 1);
        branch->setProperty ("levelDbAtTestFrequency", nearest != curve.end() ? number (nearest->y) : juce::var());
        branchFigures.add (juce::var (branch));
        result.curves.push_back (std::move (curve));
    }

    result.figures->setProperty ("branches", branchFigures);
    return result;
}
