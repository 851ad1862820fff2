#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

/**
    The control ports of a hosted LADSPA plug-in as its descriptor declares them (range hints
    and defaults), and the exact relation between a port's value and the 0 … 1 value of the
    JUCE parameter that drives it.

    JUCE's LADSPA host gives every control port a parameter (its ID is the port index) and
    computes the port value from the 0 … 1 value in float arithmetic: bounded ports map
    linearly or logarithmically onto their range (times the sample rate where hinted, integer
    ports truncated), toggled ports switch at 0.5. Its own defaults are wrong for several hints
    (DEFAULT_0 leaves the port at its lower bound, DEFAULT_100 and DEFAULT_440 at mid-range,
    a port without a default at 0 even outside its range). This class reads the hints from the
    plug-in's own descriptor and inverts that mapping, so that a port holds the value asked for.

    Ranges and defaults are taken at the sample rate the instance runs at when read.
*/
class LadspaControlPorts
{
public:
    struct Port
    {
        int index = 0;              ///< the LADSPA port index, which is JUCE's parameter ID
        juce::String name;
        int hints = 0;              ///< LADSPA_PortRangeHintDescriptor
        float lowerBound = 0.0f, upperBound = 0.0f;
        bool isInput = true;

        bool isToggled() const noexcept;
        bool isInteger() const noexcept;
    };

    //==============================================================================
    /** The control ports of the plug-in `instance` runs, at its current sample rate. Empty
        when the instance is no LADSPA plug-in or its descriptor cannot be found again (matched
        by the unique ID and label JUCE reports, in the file it was loaded from). */
    static LadspaControlPorts read (const juce::AudioPluginInstance& instance);

    /** Sets every input control port of a LADSPA instance to the default its hints declare
        (a port without one to the lowest value it can take). Does nothing to other formats. */
    static void applyDefaults (juce::AudioPluginInstance& instance);

    //==============================================================================
    bool isEmpty() const noexcept                       { return ports.empty(); }
    const std::vector<Port>& getPorts() const noexcept  { return ports; }
    double getSampleRate() const noexcept               { return sampleRate; }

    /** The port a parameter of the instance drives, or null. */
    const Port* findPort (const juce::AudioProcessorParameter& parameter) const;

    //==============================================================================
    /** The port value JUCE's host writes for the 0 … 1 value (the same float arithmetic). */
    float toPortValue (const Port& port, float normalised) const;

    /** The default the port's hints declare, as ladspa.h defines it (bounds times the sample
        rate where hinted; DEFAULT_0/1/100/440 are plain numbers); nothing without a default. */
    std::optional<double> getDeclaredDefault (const Port& port) const;

    /** The lowest and highest value the port can be given through its parameter (the declared
        bounds where the port has both; integer ports hold whole numbers within them). */
    juce::Range<double> getSettableRange (const Port& port) const;

    /** The 0 … 1 value at which the port holds `target`: the float value whose port value is
        the float nearest `target` where there is one (a whole number for integer ports, on or
        off for toggled ones); else the nearest value reachable, not smaller in magnitude than
        the target (plug-ins convert times to samples by truncation, so a value a hair below
        the one asked for would lose a sample). Targets outside the settable range are clamped. */
    float findNormalisedValue (const Port& port, double target) const;

    /** Sets the parameter to `normalised` so that JUCE computes its port value afresh (JUCE
        skips the computation when the 0 … 1 value is unchanged, which leaves its wrong
        default port value in place). */
    static void setNormalisedValue (juce::AudioProcessorParameter& parameter, float normalised);

private:
    std::vector<Port> ports;
    double sampleRate = 44100.0;
};
