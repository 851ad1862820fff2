#pragma once

#include "engine/PlainAudioProcessor.h"

/**
    What every processor of the engine tests has in common: buses of a given channel count and
    the answers of a plain effect (PlainAudioProcessor). Subclasses give the name, preparation
    and processing.
*/
class TestProcessorBase : public PlainAudioProcessor
{
public:
    explicit TestProcessorBase (const BusesProperties& buses) : PlainAudioProcessor (buses) {}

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
};
