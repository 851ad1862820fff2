/*
 * Finds the LADSPA descriptor of a plug-in JUCE has loaded, by reopening its already-loaded
 * library and matching the label and unique ID, and copies each control port's index, name, hints
 * and bounds. toPortValue repeats JUCE's float mapping from a parameter's 0 … 1 value to a port
 * value. getDeclaredDefault and getSettableRange give a target value and its limits.
 * findNormalisedValue inverts the mapping with an analytic guess and then a walk over neighbouring
 * floats. applyDefaults chains these together, and setNormalisedValue passes through a different
 * value first so JUCE recomputes the port.
 */
#include "engine/LadspaControlPorts.h"

#include <ladspa.h>

#include <cmath>
#include <limits>

#include <dlfcn.h>

namespace
{
    /** The descriptors of a LADSPA library that is already loaded (JUCE keeps it open while
        the instance lives); never runs a library's initialisation a second time. */
    struct LoadedLibrary
    {
        // RTLD_NOLOAD returns a handle only when the library is already mapped, so no initialiser
        // runs again. Each handle it does return raises the library's reference count, which the
        // destructor drops again.
        explicit LoadedLibrary (const juce::String& path)
            : handle (::dlopen (path.toRawUTF8(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) {}

        ~LoadedLibrary()
        {
            if (handle != nullptr)
                ::dlclose (handle);
        }

        // Null when the library was not already loaded or exports no ladspa_descriptor.
        LADSPA_Descriptor_Function getDescriptorFunction() const
        {
            return handle != nullptr ? reinterpret_cast<LADSPA_Descriptor_Function> (::dlsym (handle, "ladspa_descriptor"))
                                     : nullptr;
        }

        // Null when dlopen found no loaded library at the path.
        void* handle;

        JUCE_DECLARE_NON_COPYABLE (LoadedLibrary)
    };

    // Turn the hint macros' bit tests into bool.
    bool isBoundedBelow (int hints) noexcept    { return LADSPA_IS_HINT_BOUNDED_BELOW (hints); }
    bool isBoundedAbove (int hints) noexcept    { return LADSPA_IS_HINT_BOUNDED_ABOVE (hints); }
}

bool LadspaControlPorts::Port::isToggled() const noexcept   { return LADSPA_IS_HINT_TOGGLED (hints); }
bool LadspaControlPorts::Port::isInteger() const noexcept   { return LADSPA_IS_HINT_INTEGER (hints); }

//==============================================================================
LadspaControlPorts LadspaControlPorts::read (const juce::AudioPluginInstance& instance)
{
    LadspaControlPorts result;
    const auto description = instance.getPluginDescription();

    // Any other format returns an empty result, which applyDefaults treats as nothing to do.
    if (description.pluginFormatName != "LADSPA")
        return result;

    const LoadedLibrary library (description.fileOrIdentifier);
    const auto descriptorFunction = library.getDescriptorFunction();

    if (descriptorFunction == nullptr)
        return result;

    // JUCE reports the descriptor's UniqueID (or a hash of the file name when that is 0) and
    // its Label as the name.
    const LADSPA_Descriptor* match = nullptr;

    // The library's descriptor function returns null past its last plug-in, which ends the loop.
    for (unsigned long i = 0;; ++i)
    {
        const auto* descriptor = descriptorFunction (i);

        if (descriptor == nullptr)
            break;

        const bool sameLabel = descriptor->Label != nullptr && description.name == juce::String::fromUTF8 (descriptor->Label);
        const bool sameId = descriptor->UniqueID != 0 && (int) descriptor->UniqueID == description.uniqueId;

        // A descriptor whose UniqueID is 0 matches on its label alone. For example, label "amp"
        // with ID 0 matches a description named "amp" whatever its uniqueId.
        if (sameLabel && (sameId || descriptor->UniqueID == 0))
        {
            match = descriptor;
            break;
        }
    }

    if (match == nullptr)
        return result;

    // Falls back to 44100 when the instance reports no sample rate, so bounds hinted with the
    // sample rate are scaled by that rate.
    result.sampleRate = instance.getSampleRate() > 0.0 ? instance.getSampleRate() : 44100.0;

    for (unsigned long i = 0; i < match->PortCount; ++i)
    {
        const auto portDescriptor = match->PortDescriptors[i];

        if (! LADSPA_IS_PORT_CONTROL (portDescriptor))
            continue;

        Port port;
        // The index counts every port, audio ports included, because JUCE's parameter ID is the
        // port index. With audio ports 0 and 1, the first control port is 2.
        port.index = (int) i;
        port.name = juce::String::fromUTF8 (match->PortNames[i]).trim();
        port.hints = match->PortRangeHints[i].HintDescriptor;
        port.lowerBound = match->PortRangeHints[i].LowerBound;
        port.upperBound = match->PortRangeHints[i].UpperBound;
        // Output ports are kept here with isInput false; applyDefaults passes over them.
        port.isInput = LADSPA_IS_PORT_INPUT (portDescriptor);
        result.ports.push_back (port);
    }

    return result;
}

void LadspaControlPorts::applyDefaults (juce::AudioPluginInstance& instance)
{
    // Read afresh on each call, so ranges and defaults use the instance's current sample rate.
    const auto controlPorts = read (instance);

    if (controlPorts.isEmpty())
        return;

    for (auto* parameter : instance.getParameters())
    {
        const auto* port = controlPorts.findPort (*parameter);

        if (port == nullptr || ! port->isInput)
            continue;

        // Without a declared default, the lowest settable value is used. For example, a port
        // bounded 20 … 20000 with no default gets 20.
        const auto target = controlPorts.getDeclaredDefault (*port).value_or (controlPorts.getSettableRange (*port).getStart());
        setNormalisedValue (*parameter, controlPorts.findNormalisedValue (*port, target));
    }
}

void LadspaControlPorts::setNormalisedValue (juce::AudioProcessorParameter& parameter, float normalised)
{
    // First setting a value on the other side of 0.5 makes the second call a change even when
    // normalised equals the current value. For example, 0.3 is preceded by 1.0.
    parameter.setValue (normalised < 0.5f ? 1.0f : 0.0f);
    parameter.setValue (normalised);
}

//==============================================================================
const LadspaControlPorts::Port* LadspaControlPorts::findPort (const juce::AudioProcessorParameter& parameter) const
{
    // Only JUCE's hosted parameters carry an ID; a parameter of any other type has no port.
    const auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter);

    if (hosted == nullptr)
        return nullptr;

    const auto id = hosted->getParameterID();

    // An ID with anything but digits, such as a sign or a space, is rejected, so getIntValue never
    // parses part of the ID as a number.
    if (id.isEmpty() || ! id.containsOnly ("0123456789"))
        return nullptr;

    const int index = id.getIntValue();

    for (const auto& port : ports)
        if (port.index == index)
            return &port;

    return nullptr;
}

float LadspaControlPorts::toPortValue (const Port& port, float normalised) const
{
    // The arithmetic of JUCE's LADSPAParameter::getNewParamScaled, step by step in float.
    const int hints = port.hints;

    if (LADSPA_IS_HINT_TOGGLED (hints))
        return normalised < 0.5f ? 0.0f : 1.0f;

    // Works in float throughout, multiplying the bounds by the sample rate cast to float.
    const float scale = LADSPA_IS_HINT_SAMPLE_RATE (hints) ? (float) sampleRate : 1.0f;
    const float lower = port.lowerBound * scale;
    const float upper = port.upperBound * scale;

    // Casting to int truncates toward zero, so 2.9 gives 2 and -2.9 gives -2.
    auto toIntegerIfHinted = [hints] (float value)
    {
        return LADSPA_IS_HINT_INTEGER (hints) ? (float) (int) value : value;
    };

    if (isBoundedBelow (hints) && isBoundedAbove (hints))
    {
        if (LADSPA_IS_HINT_LOGARITHMIC (hints) && lower > 0 && upper > 0)
            return toIntegerIfHinted (expf (logf (lower) * (1.0f - normalised) + logf (upper) * normalised));

        return toIntegerIfHinted (lower + (upper - lower) * normalised);
    }

    // Bounded below only: the 0 … 1 value itself becomes the port value, and the lower bound is
    // not applied.
    if (isBoundedBelow (hints))
        return toIntegerIfHinted (normalised);

    if (isBoundedAbove (hints))
        return toIntegerIfHinted (normalised * upper);

    // A port with neither bound stays at 0 whatever the parameter's value.
    return 0.0f;
}

std::optional<double> LadspaControlPorts::getDeclaredDefault (const Port& port) const
{
    const int hints = port.hints;

    if (! LADSPA_IS_HINT_HAS_DEFAULT (hints))
        return std::nullopt;

    const double scale = LADSPA_IS_HINT_SAMPLE_RATE (hints) ? sampleRate : 1.0;
    const double lower = port.lowerBound, upper = port.upperBound;
    // Logarithmic interpolation is used only when both bounds are positive; otherwise the default
    // falls back to linear interpolation.
    const bool logarithmic = LADSPA_IS_HINT_LOGARITHMIC (hints) && lower > 0.0 && upper > 0.0;

    auto between = [&] (double upperWeight)
    {
        const double value = logarithmic ? std::exp (std::log (lower) * (1.0 - upperWeight) + std::log (upper) * upperWeight)
                                         : lower * (1.0 - upperWeight) + upper * upperWeight;
        return value * scale;
    };

    switch (hints & LADSPA_HINT_DEFAULT_MASK)
    {
        case LADSPA_HINT_DEFAULT_MINIMUM:   return lower * scale;
        case LADSPA_HINT_DEFAULT_LOW:       return between (0.25);
        case LADSPA_HINT_DEFAULT_MIDDLE:    return between (0.5);
        case LADSPA_HINT_DEFAULT_HIGH:      return between (0.75);
        case LADSPA_HINT_DEFAULT_MAXIMUM:   return upper * scale;
        // These defaults are plain numbers and are not scaled by the sample rate.
        case LADSPA_HINT_DEFAULT_0:         return 0.0;
        case LADSPA_HINT_DEFAULT_1:         return 1.0;
        case LADSPA_HINT_DEFAULT_100:       return 100.0;
        case LADSPA_HINT_DEFAULT_440:       return 440.0;
        default:                            return std::nullopt;
    }
}

juce::Range<double> LadspaControlPorts::getSettableRange (const Port& port) const
{
    if (port.isToggled())
        return { 0.0, 1.0 };

    // The port values at both ends of the parameter range. min and max order them, since upper may
    // lie below lower.
    const double atZero = toPortValue (port, 0.0f), atOne = toPortValue (port, 1.0f);
    const juce::Range<double> reachable (juce::jmin (atZero, atOne), juce::jmax (atZero, atOne));

    // A port bounded on one side only takes the parameter's 0 … 1 (or 0 … upper) directly;
    // its declared bound still limits it.
    const double scale = LADSPA_IS_HINT_SAMPLE_RATE (port.hints) ? sampleRate : 1.0;
    const double infinity = std::numeric_limits<double>::infinity();
    const juce::Range<double> declared (isBoundedBelow (port.hints) ? port.lowerBound * scale : -infinity,
                                        isBoundedAbove (port.hints) ? port.upperBound * scale : infinity);
    const double lowest = juce::jmax (reachable.getStart(), declared.getStart());
    const double highest = juce::jmin (reachable.getEnd(), declared.getEnd());

    // An empty overlap falls back to the reachable range. For example, a port bounded below at 5
    // only reaches 0 … 1, its overlap with 5 … ∞ is empty, and 0 … 1 is returned.
    return lowest <= highest ? juce::Range<double> (lowest, highest) : reachable;
}

float LadspaControlPorts::findNormalisedValue (const Port& port, double target) const
{
    if (port.isToggled())
        return target > 0.0 ? 1.0f : 0.0f;

    const auto range = getSettableRange (port);
    target = juce::jlimit (range.getStart(), range.getEnd(), target);

    if (port.isInteger())
    {
        // Rounds the target and then keeps it within the range. For example, with range 0.5 … 3.7,
        // a target of 3.6 rounds to 4, which lies above the end, so floor gives 3.
        target = std::round (target);

        if (target > range.getEnd())    target = std::floor (range.getEnd());
        if (target < range.getStart())  target = std::ceil (range.getStart());
    }

    const float wanted = (float) target;

    // A first guess from the mapping inverted in double precision.
    const int hints = port.hints;
    // The cast through float reproduces the float sample rate JUCE scales by.
    const double scale = LADSPA_IS_HINT_SAMPLE_RATE (hints) ? (double) (float) sampleRate : 1.0;
    const double lower = (double) port.lowerBound * scale, upper = (double) port.upperBound * scale;
    double guess = 0.0;

    if (isBoundedBelow (hints) && isBoundedAbove (hints))
    {
        if (LADSPA_IS_HINT_LOGARITHMIC (hints) && lower > 0.0 && upper > 0.0 && target > 0.0)
            guess = (std::log (target) - std::log (lower)) / (std::log (upper) - std::log (lower));
        else if (upper != lower)
            guess = (target - lower) / (upper - lower);
    }
    else if (isBoundedBelow (hints))
    {
        guess = target;
    }
    else if (isBoundedAbove (hints) && upper != 0.0)
    {
        guess = target / upper;
    }

    // A non-finite guess falls back to 0. The clamp keeps the starting point a valid parameter
    // value.
    const float start = (float) juce::jlimit (0.0, 1.0, std::isfinite (guess) ? guess : 0.0);

    // Then the neighbouring floats, nearest first, until one gives the float wanted.
    float nearest = start, nearestNotSmaller = start;
    double nearestDistance = std::numeric_limits<double>::infinity();
    double nearestNotSmallerDistance = nearestDistance;

    // A port value equal to the wanted float ends the search. Otherwise this tracks the nearest
    // value overall, and separately the nearest whose magnitude is at least the target's and whose
    // sign matches it.
    auto consider = [&] (float normalised)
    {
        const float value = toPortValue (port, normalised);

        if (value == wanted)
            return true;

        const double distance = std::abs ((double) value - target);
        const bool notSmaller = std::abs ((double) value) >= std::abs (target) && (double) value * target >= 0.0;

        if (distance < nearestDistance)
        {
            nearestDistance = distance;
            nearest = normalised;
        }

        if (notSmaller && distance < nearestNotSmallerDistance)
        {
            nearestNotSmallerDistance = distance;
            nearestNotSmaller = normalised;
        }

        return false;
    };

    if (consider (start))
        return start;

    // Each step moves one float away from the start in each direction, so the walk covers only a
    // narrow band around the guess.
    constexpr int maximumSteps = 4096;
    float below = start, above = start;

    for (int step = 0; step < maximumSteps && (below > 0.0f || above < 1.0f); ++step)
    {
        if (above < 1.0f)
        {
            above = std::nextafter (above, 1.0f);

            if (consider (above))
                return above;
        }

        if (below > 0.0f)
        {
            below = std::nextafter (below, 0.0f);

            if (consider (below))
                return below;
        }
    }

    // The ends are tried last, since clamping and float rounding can leave 0 or 1 as the only
    // exact match.
    for (const float end : { 0.0f, 1.0f })
        if (consider (end))
            return end;

    // Between two floats that straddle the value, the one not smaller in magnitude (so that
    // 0.1 s of delay counts 4410 samples, not 4409); never a far one, such as the other end of
    // a range whose end itself is a hair off in float.
    const bool notSmallerIsClose = std::isfinite (nearestNotSmallerDistance)
                                && nearestNotSmallerDistance <= juce::jmax (1.0e-6 * std::abs (target), 2.0 * nearestDistance);
    // The not-smaller candidate is used only when it is close. For a target of 4410, it may be up
    // to about 0.0044 away, or twice the nearest's distance if that is larger.
    return notSmallerIsClose ? nearestNotSmaller : nearest;
}
