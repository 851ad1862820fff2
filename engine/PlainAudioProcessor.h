#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    A juce::AudioProcessor that answers like a plain effect: no MIDI in or out, no editor,
    one program without a name, no state to store, no tail and nothing to release.

    The engine's own processors (the hardware path, the processors of the tests and the
    benchmarks) derive from it and give their name, buses, preparation and processing, and
    override whatever else they do have.
*/
class PlainAudioProcessor : public juce::AudioProcessor
{
public:
    void releaseResources() override                            {}
    double getTailLengthSeconds() const override                { return 0.0; }
    bool acceptsMidi() const override                           { return false; }
    bool producesMidi() const override                          { return false; }
    juce::AudioProcessorEditor* createEditor() override         { return nullptr; }
    bool hasEditor() const override                             { return false; }
    int getNumPrograms() override                               { return 1; }
    int getCurrentProgram() override                            { return 0; }
    void setCurrentProgram (int) override                       {}
    const juce::String getProgramName (int) override            { return {}; }
    void changeProgramName (int, const juce::String&) override  {}
    void getStateInformation (juce::MemoryBlock&) override      {}
    void setStateInformation (const void*, int) override        {}

protected:
    /** A processor with these buses. */
    explicit PlainAudioProcessor (const BusesProperties& buses) : juce::AudioProcessor (buses) {}
};
