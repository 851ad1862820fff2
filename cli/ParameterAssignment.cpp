/*
 * Resolves each name=value pair to a plug-in parameter and sets it by one of two paths. A
 * parameter backed by a LADSPA control port is checked against the port's range in its own units
 * and set through LadspaControlPorts. Any other is checked against the texts it shows at 0 and 1,
 * then set to the normalised value whose text reads as asked. Both paths move the parameter with
 * setValue while probing and finish with setValueNotifyingHost. The first failure stops apply, and
 * the outcome's kind separates bad values from unknown names.
 */
#include "cli/ParameterAssignment.h"
#include "engine/LadspaControlPorts.h"

#include <cmath>
#include <limits>

namespace
{
using Outcome = ParameterAssignment::Outcome;

/** A number at the start of `text` ("-6", "1.5e3", ".25") and what follows it, trimmed. */
bool splitNumber (const juce::String& text, double& value, juce::String& rest)
{
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();
    int length = 0;
    // Reads past the last character stop at the terminating null, which matches none of the
    // characters tested below.
    auto at = [&] (int i) { return p[i]; };
    auto isDigit = [] (juce::juce_wchar c) { return c >= '0' && c <= '9'; };

    // The sign, integer digits, point and fraction digits are scanned by hand; at least one digit
    // must appear in either part, so "." or "-" alone fails.
    if (at (length) == '+' || at (length) == '-')
        ++length;

    int digits = 0;

    while (isDigit (at (length)))    { ++length; ++digits; }

    if (at (length) == '.')
    {
        ++length;

        while (isDigit (at (length)))    { ++length; ++digits; }
    }

    if (digits == 0)
        return false;

    // An exponent is taken only when digits follow the e and its optional sign, so "5e" yields 5
    // with rest "e".
    if (at (length) == 'e' || at (length) == 'E')
    {
        int exponent = length + 1;

        if (at (exponent) == '+' || at (exponent) == '-')
            ++exponent;

        if (isDigit (at (exponent)))
        {
            length = exponent;

            while (isDigit (at (length)))
                ++length;
        }
    }

    // getDoubleValue sees only the scanned prefix; the trimmed remainder is the unit text callers
    // compare, and a non-finite result is refused.
    value = trimmed.substring (0, length).getDoubleValue();
    rest = trimmed.substring (length).trim();
    return std::isfinite (value);
}

/** A number as the messages show it: no trailing zeros, at most six decimals. */
juce::String formatNumber (double value)
{
    // Magnitudes that would print as zero at six decimals become "0"; otherwise 2.500000 trims to
    // "2.5" and 3.000000 to "3".
    if (std::abs (value) < 5.0e-7)
        return "0";

    auto text = juce::String (value, 6);

    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    return text;
}

/** A unit a LADSPA port names in brackets at the end of its name ("Delay (Seconds)"). */
juce::String unitInName (const juce::String& name)
{
    const auto trimmed = name.trim();

    if (! trimmed.endsWithChar (')'))
        return {};

    // Takes the text after the last opening bracket and drops the closing one, so "Delay
    // (Seconds)" gives "Seconds".
    return trimmed.fromLastOccurrenceOf ("(", false, false).dropLastCharacters (1).trim();
}

bool isUnitOf (const juce::String& rest, const juce::StringArray& units)
{
    // An empty rest is a bare number, accepted for every parameter; an empty unit in the list
    // never matches a non-empty rest.
    if (rest.isEmpty())
        return true;

    for (const auto& unit : units)
        if (unit.isNotEmpty() && rest.equalsIgnoreCase (unit.trim()))
            return true;

    return false;
}

Outcome badValue (const juce::String& optionText, const juce::String& parameterName, const juce::String& accepted)
{
    return { Outcome::Kind::badValue, "Bad value for " + optionText + ": \"" + parameterName + "\" takes " + accepted };
}

//==============================================================================
Outcome assignLadspa (juce::AudioProcessorParameter& parameter, const LadspaControlPorts& ports,
                      const LadspaControlPorts::Port& port, const juce::String& optionText, const juce::String& text)
{
    if (! port.isInput)
        return { Outcome::Kind::badValue, "Bad value for " + optionText + ": \"" + port.name
                                          + "\" is an output of the plug-in and cannot be set" };

    // The range is in the port's own units, and both the message and the check below use it.
    const auto range = ports.getSettableRange (port);
    const auto unit = unitInName (port.name);
    juce::String accepted;

    // A toggle accepts only 0 or 1; other ports describe their range, e.g. "a number from 0 to 10
    // (Seconds)".
    if (port.isToggled())
        accepted = "0 (off) or 1 (on)";
    else
        accepted = juce::String (port.isInteger() ? "a whole number" : "a number") + " from " + formatNumber (range.getStart())
                 + " to " + formatNumber (range.getEnd()) + (unit.isNotEmpty() ? " (" + unit + ")" : juce::String());

    double value = 0.0;
    juce::String rest;

    if (! splitNumber (text, value, rest) || ! isUnitOf (rest, { unit }))
        return badValue (optionText, port.name, accepted);

    // The range's ends come out of the host's float arithmetic: a value typed as the bound
    // itself is within.
    const double tolerance = 1.0e-6 * juce::jmax (1.0, std::abs (range.getStart()), std::abs (range.getEnd()));

    // With a range of 0 to 10 the tolerance is 1e-5, so 10.000004 passes; toggles must be exactly
    // 0 or 1 and integer ports whole numbers.
    if ((port.isToggled() && value != 0.0 && value != 1.0)
        || (port.isInteger() && value != std::round (value))
        || value < range.getStart() - tolerance || value > range.getEnd() + tolerance)
        return badValue (optionText, port.name, accepted);

    // findNormalisedValue maps the value in port units through the port's scaling onto 0 … 1.
    const float normalised = ports.findNormalisedValue (port, value);
    LadspaControlPorts::setNormalisedValue (parameter, normalised);
    parameter.setValueNotifyingHost (normalised);
    return {};
}

//==============================================================================
/** The text the parameter shows at a 0 … 1 value: set, read, and left there. */
juce::String textAt (juce::AudioProcessorParameter& parameter, float normalised)
{
    // Leaves the parameter at `normalised`; callers that probe must set the final value
    // afterwards.
    parameter.setValue (normalised);
    return parameter.getCurrentValueAsText();
}

bool readsAs (juce::AudioProcessorParameter& parameter, double target)
{
    // The tolerance is 0.001 absolute or 0.01 % relative, whichever is larger: a target of 20000
    // accepts readings from 19998 to 20002.
    double shown = 0.0;
    juce::String rest;
    return splitNumber (parameter.getCurrentValueAsText(), shown, rest)
        && std::abs (shown - target) <= juce::jmax (1.0e-3, 1.0e-4 * std::abs (target));
}

/** The 0 … 1 value at which a numeric parameter reads `target`, `target` lying within what
    its texts show at 0 and 1. The parameter's own getValueForText answers first; some hosted
    formats (a VST2 without text conversion) take the text for the 0 … 1 value itself, so a
    value that does not read back is looked up by bisection over the displayed values. */
bool findReadingValue (juce::AudioProcessorParameter& parameter, const juce::String& text, double target,
                       double atZero, double atOne, float& normalised)
{
    // The parameter's own conversion, clamped to 0 … 1, is tried first; bisection runs only if its
    // text does not read back as the target.
    normalised = juce::jlimit (0.0f, 1.0f, parameter.getValueForText (text));
    parameter.setValue (normalised);

    if (readsAs (parameter, target))
        return true;

    auto shownAt = [&] (float value)
    {
        double shown = 0.0;
        juce::String rest;
        return splitNumber (textAt (parameter, value), shown, rest) ? shown : std::numeric_limits<double>::quiet_NaN();
    };

    // Bisection assumes the reading moves one way between the ends, and rising tells which half to
    // keep; a text that does not parse gives NaN, which compares as not below the target.
    const bool rising = atOne >= atZero;
    float low = 0.0f, high = 1.0f;

    // Forty halvings shrink the interval below float resolution, leaving low and high adjacent or
    // equal.
    for (int i = 0; i < 40; ++i)
    {
        const float middle = 0.5f * (low + high);

        if ((shownAt (middle) < target) == rising)
            low = middle;
        else
            high = middle;
    }

    // Both ends are tried because the target's reading may lie on either side of the last split;
    // if neither reads, the parameter stays at high.
    for (const float candidate : { low, high })
    {
        parameter.setValue (candidate);

        if (readsAs (parameter, target))
        {
            normalised = candidate;
            return true;
        }
    }

    return false;
}

Outcome assignByText (juce::AudioProcessorParameter& parameter, const juce::String& optionText, const juce::String& text)
{
    const auto name = parameter.getName (256);
    // Probing the two ends moves the parameter; each accepted value is set again below, while a
    // refusal leaves it at whatever was probed last.
    const auto zeroText = textAt (parameter, 0.0f);
    const auto oneText = textAt (parameter, 1.0f);

    double atZero = 0.0, atOne = 0.0, value = 0.0;
    juce::String zeroUnit, oneUnit, rest;
    // The parameter is numeric only when both end texts start with a number. Their trailing texts
    // and the label are the units a typed value may carry, e.g. "-6 dB" against ends "-60 dB" and
    // "0 dB".
    const bool numeric = splitNumber (zeroText, atZero, zeroUnit) && splitNumber (oneText, atOne, oneUnit);
    const bool isNumber = splitNumber (text, value, rest) && isUnitOf (rest, { zeroUnit, oneUnit, parameter.getLabel() });

    if (numeric)
    {
        // The unit shown in the message comes from the text at 0, else the label.
        const auto unit = zeroUnit.isNotEmpty() ? zeroUnit : parameter.getLabel().trim();
        const auto accepted = "a number from " + formatNumber (juce::jmin (atZero, atOne)) + " to "
                            + formatNumber (juce::jmax (atZero, atOne)) + (unit.isNotEmpty() ? " (" + unit + ")" : juce::String());
        // Ends of -60 and 0 give a tolerance of 6e-5, so -60.00005 still passes.
        const double tolerance = juce::jmax (1.0e-6, 1.0e-6 * juce::jmax (std::abs (atZero), std::abs (atOne)));

        if (! isNumber || value < juce::jmin (atZero, atOne) - tolerance || value > juce::jmax (atZero, atOne) + tolerance)
            return badValue (optionText, name, accepted);

        float normalised = 0.0f;

        // The typed text, unit included, goes to getValueForText; the parsed number is the target
        // the reading must match.
        if (! findReadingValue (parameter, text, value, atZero, atOne, normalised))
            return badValue (optionText, name, accepted + "; no setting of it reads " + text.trim());

        parameter.setValueNotifyingHost (normalised);
        return {};
    }

    // A parameter whose texts are words: one of them, as it reads.
    const auto choices = parameter.getAllValueStrings();

    // The index of the matching text maps linearly onto 0 … 1: with four texts, the third gives
    // 2/3, and a single text gives 0.
    if (! choices.isEmpty())
    {
        for (int i = 0; i < choices.size(); ++i)
        {
            if (choices[i].trim().equalsIgnoreCase (text.trim()))
            {
                const float normalised = choices.size() > 1 ? (float) i / (float) (choices.size() - 1) : 0.0f;
                parameter.setValueNotifyingHost (normalised);
                return {};
            }
        }

        return badValue (optionText, name, "one of: " + choices.joinIntoString (", "));
    }

    // With no list of texts, the typed text is accepted only if converting it and showing the
    // result gives it back, ignoring case and surrounding spaces.
    const float normalised = juce::jlimit (0.0f, 1.0f, parameter.getValueForText (text));

    if (textAt (parameter, normalised).trim().equalsIgnoreCase (text.trim()))
    {
        parameter.setValueNotifyingHost (normalised);
        return {};
    }

    return badValue (optionText, name, "a text as it reads, from \"" + zeroText + "\" to \"" + oneText + "\"");
}
} // namespace

//==============================================================================
juce::String ParameterAssignment::describeParameters (juce::AudioProcessor& processor)
{
    juce::StringArray names;

    for (auto* parameter : processor.getParameters())
    {
        auto name = parameter->getName (256);

        // A hosted parameter whose identifier differs from its name is listed as "id (name)",
        // showing both forms find accepts.
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (const auto id = hosted->getParameterID(); id.isNotEmpty() && id != name)
                name = id + " (" + name + ")";

        names.add (name);
    }

    // One per line, below the sentence that introduces them: names may hold commas.
    return names.isEmpty() ? juce::String ("(none)") : "\n  " + names.joinIntoString ("\n  ");
}

juce::AudioProcessorParameter* ParameterAssignment::find (juce::AudioProcessor& processor, const juce::String& name)
{
    const auto wanted = name.trim();

    for (auto* parameter : processor.getParameters())
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);

        // JUCE's LV2 host names a port's parameter "sym:" + the port symbol; the symbol
        // alone is what the plug-in itself declares.
        const auto id = hosted != nullptr ? hosted->getParameterID() : juce::String();

        // The first match in processor order wins. The wanted text is trimmed, the name trimmed,
        // and the identifier compared as it stands.
        if (parameter->getName (256).trim().equalsIgnoreCase (wanted)
            || (id.isNotEmpty() && (id.equalsIgnoreCase (wanted)
                                    || (id.startsWith ("sym:") && id.substring (4).equalsIgnoreCase (wanted)))))
            return parameter;
    }

    return nullptr;
}

ParameterAssignment::Outcome ParameterAssignment::apply (juce::AudioPluginInstance& instance, const Assignments& assignments,
                                                         const juce::String& optionName)
{
    if (assignments.empty())
        return {};

    // The control ports are read once per instance; findPort then decides which path each
    // parameter takes.
    const auto ladspaPorts = LadspaControlPorts::read (instance);

    // Assignments run in order, so a name given twice ends with its later value, and those before
    // a failure stay applied.
    for (const auto& [name, value] : assignments)
    {
        auto* parameter = find (instance, name);

        // An unknown name gets the unknownParameter kind, which isBadArgument does not count as a
        // bad argument.
        if (parameter == nullptr)
            return { Outcome::Kind::unknownParameter, "Unknown parameter \"" + name + "\" for " + instance.getName()
                                                      + ". Its parameters: " + describeParameters (instance) };

        const auto optionText = optionName + " " + name + "=" + value;
        const auto* port = ladspaPorts.findPort (*parameter);
        const auto outcome = port != nullptr ? assignLadspa (*parameter, ladspaPorts, *port, optionText, value)
                                             : assignByText (*parameter, optionText, value);

        if (outcome.failed())
            return outcome;
    }

    return {};
}
