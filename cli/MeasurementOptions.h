#pragma once

#include "measurements/MeasurementAnalysis.h"
#include "measurements/MeasurementSettings.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

/**
    Everything one measurement run needs. The defaults are the program's own defaults.
*/
struct MeasurementOptions
{
    /** Plug-in of slot 1: a file, an LV2 bundle or an LV2 URI; "path#name" picks one of
        several plug-ins in a file. Required. */
    juce::String plugin;

    /** Plug-in of slot 2, measured alongside slot 1; empty for none. */
    juce::String plugin2;

    /** Folders of LV2 bundles searched for URIs besides the default ones. */
    juce::StringArray lv2Folders;

    MeasurementAnalysis analysis = MeasurementAnalysis::thd;

    /** Curves written by the linear analyses. */
    LinearDisplay linearDisplay = LinearDisplay::magnitude;

    /** Smoothing of the linear curves; whether phase and group delay lose the reported
        latency; the decay slices' step (ms) and count. */
    analysis::FractionalOctaveSmoothing::Width smoothing = analysis::FractionalOctaveSmoothing::Width::none;
    bool removeLatency = true;
    double decayStepMs = 0.1;
    int decaySlices = 201;

    /** Sample rate in Hz. */
    double sampleRate = 44100.0;

    /** 1, 2 or 3: blocks of 16384, 32768 or 65536 samples. */
    int quality = 1;

    /** Peak level of the sine and height of the impulse, dB re full scale. */
    double levelDb = 0.0;

    /** Test frequency in Hz before it is snapped to whole periods per block. */
    double frequencyHz = 1000.0;

    /** Hammerstein model order K, 2 … 7. */
    int order = 6;

    /** Parameters of slot 1's plug-in to set: name or identifier, and the value as its text
        reads. */
    std::vector<std::pair<juce::String, juce::String>> parameters;

    /** The same for slot 2's plug-in. */
    std::vector<std::pair<juce::String, juce::String>> parameters2;

    /** Buffer sizes the performance analysis times besides its own series, each 1 … the
        block size, as given. */
    std::vector<int> blockSizes;

    //==============================================================================
    /** Samples per block: 2^(quality + 13). */
    int getBlockSize() const noexcept       { return 1 << (quality + 13); }

    /** Whole sine periods per block for frequencyHz, truncated like the program's frequency
        sliders and kept within 1 … N/2 − 1 so that the tone lies on a bin below Nyquist
        (SinePeriods::forFrequency, the engine's own rule); the nearest odd count for the
        aliasing analysis (SinePeriods::oddForFrequency). */
    int getSinePeriods() const noexcept;

    /** Why frequencyHz cannot be a test tone at sampleRate, or empty when it can: it must be
        a positive number of Hz below half the sample rate. */
    juce::String describeFrequencyProblem() const;

    /** The view controls the measurement units read. */
    MeasurementSettings getMeasurementSettings() const;

    /** The analysis named on the command line ("thd-sweep" …), if there is one. */
    static std::optional<MeasurementAnalysis> analysisFromName (const juce::String& name);

    /** The command-line name of an analysis. */
    static juce::String getAnalysisName (MeasurementAnalysis analysis);

    /** All command-line names, in declaration order. */
    static juce::StringArray getAnalysisNames();
};
