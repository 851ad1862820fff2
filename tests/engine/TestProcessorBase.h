#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    What every processor of the engine tests has in common: buses of a given channel count and
    the answers of a plain effect (no MIDI, no editor, one program, no state, no tail).
    Subclasses give the name, preparation and processing.
*/
class TestProcessorBase : public juce::AudioProcessor
{
public:
    using juce::AudioProcessor::AudioProcessor;

    /** An input and an output bus of the canonical layout for these channel counts (none
        for 0). */
    static BusesProperties makeBuses (int inputs, int outputs)
    {
        BusesProperties buses;

        if (inputs > 0)
            buses = buses.withInput ("In", juce::AudioChannelSet::canonicalChannelSet (inputs), true);

        if (outputs > 0)
            buses = buses.withOutput ("Out", juce::AudioChannelSet::canonicalChannelSet (outputs), true);

        return buses;
    }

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
};
