#pragma once

#include "cli/MeasurementOptions.h"
#include "analysis/CurveTextFormat.h"
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

/**
    One headless measurement: loads the plug-in(s), makes a measurement engine per slot
    through the program's EngineFactory (speed 4), and lets the analysis's measurement unit
    (measurements/) say when the result is complete and extract the figures and the view's
    curves once the engines have stopped.

    Needs a message manager on the calling thread (plug-in hosting runs there); run() pumps
    its queue while it waits. Knows nothing of the command line.
*/
class AudioThread;

class MeasurementSession
{
public:
    /** Progress of a run: a short stage text and 0 … 1 (the slowest slot). */
    using ProgressCallback = std::function<void (const juce::String& stage, double fraction)>;

    /** Called as the run enters each step ("loading the plug-in", …), on the calling
        thread, so that whoever watches the run can say where it stopped. */
    using StepCallback = std::function<void (const juce::String& step)>;

    /** `formats` (optional) is a format manager kept by the caller for several sessions, so
        that a process measuring one plug-in several times reads the LV2 world once; it must
        outlive the session. Without one, the session makes its own. */
    explicit MeasurementSession (MeasurementOptions options, juce::AudioPluginFormatManager* formats = nullptr);
    ~MeasurementSession();

    /** A format manager holding the formats the plug-ins named need: every format, less LV2
        when each names a library or VST3 bundle outside any LV2 bundle (building LV2 hosting
        reads the Turtle of every installed bundle, which a LADSPA or VST plug-in does not need). */
    static std::unique_ptr<juce::AudioPluginFormatManager> createFormatManager (const juce::StringArray& pluginTexts);

    /** Loads, measures and analyses. On failure the message says what went wrong, in
        words meant for the user (no such file, not a plug-in, an instrument, an unknown
        parameter with the list of known ones, …), and the results stay empty. */
    juce::Result run (const ProgressCallback& progress = {}, const StepCallback& step = {});

    /** True when the last run failed on a value the command line gave (a parameter value
        that does not parse or lies outside its range): bad arguments, not a failed measurement. */
    bool hasRefusedArguments() const noexcept         { return argumentsRefused; }

    /** The figures of the last successful run (a JSON object; see cli/README.md). */
    const juce::var& getSummary() const noexcept      { return summary; }

    /** The curves the view of the analysis would export, in axis units, per slot. */
    const std::vector<analysis::CurveTextFormat::SourceCurves>& getCurves() const noexcept   { return curves; }

    /** The engines of slot 1 and (with a second plug-in) slot 2 after a successful run:
        stopped, their last published blocks intact, alive as long as this session. */
    std::vector<std::shared_ptr<AudioThread>> getEngines() const;

private:
    struct Slot;

    juce::Result loadSlot (int index, const juce::String& pluginText);
    juce::Result applyParameters (Slot& slot);
    juce::Result waitUntilSettled (const ProgressCallback& progress);
    void analyse();
    void stopEngines();

    MeasurementOptions options;
    std::unique_ptr<juce::AudioPluginFormatManager> ownFormats;
    juce::AudioPluginFormatManager* formatManager = nullptr;
    std::vector<std::unique_ptr<Slot>> slots;
    juce::var summary;
    juce::String analysisError;
    bool argumentsRefused = false;
    std::vector<analysis::CurveTextFormat::SourceCurves> curves;

    JUCE_DECLARE_NON_COPYABLE (MeasurementSession)
};
