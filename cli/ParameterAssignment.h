#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

/**
    Sets the parameters a command line names (`--param name=value`) on a loaded plug-in.

    A parameter is found by its name or identifier, case-insensitively (for an LV2 port also
    by its symbol alone). A LADSPA control takes its value in its own units and gets exactly
    that value (LadspaControlPorts inverts the host's scaling); other parameters take the value
    as their text reads, a number within the range their texts show or, for a parameter whose
    texts are not numbers, one of those texts.

    A value that does not parse, lies outside the range, or names no text the parameter has
    is a bad argument (the measurer exits 2); an unknown parameter name is a failed
    measurement like an unknown plug-in (exit 1).
*/
struct ParameterAssignment
{
    using Assignments = std::vector<std::pair<juce::String, juce::String>>;

    struct Outcome
    {
        enum class Kind { done, unknownParameter, badValue };

        Kind kind = Kind::done;

        /** For anything but done: what went wrong, worded for the user. */
        juce::String message;

        bool failed() const noexcept                { return kind != Kind::done; }
        bool isBadArgument() const noexcept         { return kind == Kind::badValue; }
        juce::Result toResult() const               { return failed() ? juce::Result::fail (message) : juce::Result::ok(); }
    };

    /** Applies the assignments in order and stops at the first that fails. `optionName` is
        the command-line option they came from ("--param" or "--param2"), for the messages. */
    static Outcome apply (juce::AudioPluginInstance& instance, const Assignments& assignments, const juce::String& optionName);

    /** The parameter `name` denotes, or null. */
    static juce::AudioProcessorParameter* find (juce::AudioProcessor& processor, const juce::String& name);

    /** "id (name), …" of all the processor's parameters, or "(none)". */
    static juce::String describeParameters (juce::AudioProcessor& processor);
};
