#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/**
    How every plug-in to be measured is instantiated, by the program, the measurer, the tests
    and the benchmarks: instruments are refused, a plug-in that can process in double
    precision does, a LADSPA plug-in's control ports start at the defaults their hints
    declare (LadspaControlPorts), and an LV2 port whose bounds are fractions of the sample rate
    gets them in Hz at the rate given here (Lv2SampleRateBounds). A failure comes with a title
    and a message, worded the same everywhere.
*/
struct PluginInstantiation
{
    struct Failure
    {
        juce::String title, message;

        /** "title: message", for a line of text. */
        juce::String describe() const       { return title + ": " + message; }
    };

    /** The instance, prepared for nothing yet; null with `failure` filled in when the
        description is an instrument or the format could not make the plug-in. */
    static std::unique_ptr<juce::AudioPluginInstance> create (juce::AudioPluginFormatManager& formats,
                                                              const juce::PluginDescription& description,
                                                              double sampleRate, int blockSize, Failure& failure);

    /** The same, from a format directly (tests and benchmarks host one format alone). */
    static std::unique_ptr<juce::AudioPluginInstance> create (juce::AudioPluginFormat& format,
                                                              const juce::PluginDescription& description,
                                                              double sampleRate, int blockSize, Failure& failure);

    /** The refusal of an instrument, or nothing. */
    static bool refuses (const juce::PluginDescription& description, Failure& failure);

    /** Double precision where the plug-in supports it. */
    static void choosePrecision (juce::AudioPluginInstance& instance);
};
