/*
 * Turns a --expect text into a figure path, a comparison and a bound, then follows that path
 * through a JSON summary and judges the value found there. parse takes the leading run of name,
 * dot and bracket characters as the figure and checks it with parsePath. It then reads "<=", ">="
 * or "=" and, after ±, an optional tolerance. check rebuilds the path steps from the stored figure
 * and walks properties and indices. A null figure gives notMeasured unless a "<name>Below" level
 * beside it decides the bound. show and describeBound write bounds into messages, and toJson packs
 * one check for the summary.
 */
#include "cli/Expectation.h"
#include "cli/NumberText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
const juce::String plusMinus = juce::String::charToString ((juce::juce_wchar) 0xb1);
const juce::String accepted = "FIGURE<=X, FIGURE>=X, FIGURE=X" + plusMinus + "T (or +-T) or FIGURE=X";

juce::String show (double value)
{
    char text[40];
    // %.10g keeps ten significant digits and drops trailing zeros, so 480.0 shows as 480 and -90.5
    // as -90.5.
    std::snprintf (text, sizeof (text), "%.10g", value);
    return text;
}

bool isNameCharacter (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_';
}

/** One step of a figure's path: a property name and the array indices after it. */
struct PathStep
{
    juce::String name;
    juce::Array<int> indices;
};

/** "slot2.channels[1].gainDb" as steps; false when it is not such a path. */
bool parsePath (const juce::String& figure, juce::Array<PathStep>& steps)
{
    for (const auto& part : juce::StringArray::fromTokens (figure, ".", ""))
    {
        PathStep step;
        step.name = part.upToFirstOccurrenceOf ("[", false, false);

        if (step.name.isEmpty() || ! step.name.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"))
            return false;

        auto rest = part.fromFirstOccurrenceOf ("[", true, false);

        while (rest.isNotEmpty())
        {
            const auto close = rest.indexOfChar (']');

            // close is -1 when no ']' follows and 1 for an empty "[]"; both are refused, as is
            // text between one ']' and the next '['.
            if (! rest.startsWithChar ('[') || close < 2)
                return false;

            const auto index = rest.substring (1, close);

            // Nine digits at most keep getIntValue inside int range: 999999999 fits, while a tenth
            // digit could overflow.
            if (! index.containsOnly ("0123456789") || index.length() > 9)
                return false;

            step.indices.add (index.getIntValue());
            rest = rest.substring (close + 1);
        }

        steps.add (step);
    }

    return ! steps.isEmpty();
}
} // namespace

juce::Result Expectation::parse (const juce::String& givenText, Expectation& expectation)
{
    auto refuse = [&] (const juce::String& why)
    {
        return juce::Result::fail ("Bad --expect \"" + givenText + "\": " + why + "; use " + accepted);
    };

    const auto text = givenText.trim();
    int operatorStart = 0;

    // The figure ends at the first character that no path can hold, so "thdDb<=-90" splits at '<'.
    // A space inside a name ends the figure early, and the remainder then fails the operator
    // checks.
    while (operatorStart < text.length() && (isNameCharacter (text[operatorStart]) || text[operatorStart] == '.'
                                             || text[operatorStart] == '[' || text[operatorStart] == ']'))
        ++operatorStart;

    Expectation parsed;
    parsed.text = givenText;
    parsed.figure = text.substring (0, operatorStart).trim();
    auto rest = text.substring (operatorStart).trimStart();

    juce::Array<PathStep> steps;

    if (parsed.figure.isEmpty())
        return refuse ("no figure named");

    if (! parsePath (parsed.figure, steps))
        return refuse ("\"" + parsed.figure + "\" is no figure name (names, dots and [index])");

    juce::String boundText;

    if (rest.startsWith ("<="))
    {
        parsed.comparison = Comparison::atMost;
        boundText = rest.substring (2);
    }
    else if (rest.startsWith (">="))
    {
        parsed.comparison = Comparison::atLeast;
        boundText = rest.substring (2);
    }
    else if (rest.startsWith ("=") && ! rest.startsWith ("=="))
    {
        parsed.comparison = Comparison::within;
        auto value = rest.substring (1);

        // "+-" cannot start the value: "=+-3" is a sign followed by another sign.
        const int sign = value.indexOf (plusMinus);
        const int ascii = value.indexOf (1, "+-");
        // Example: "=-3+-0.5" gives value "-3+-0.5", at 2 and width 2, so the tolerance is read
        // from "0.5" and the bound from "-3".
        const int at = sign >= 0 ? sign : ascii;
        const int width = sign >= 0 ? 1 : 2;

        // A value that holds both ± and +- is refused rather than split at one of them.
        if (sign >= 0 && ascii >= 0)
            return refuse ("two tolerances");

        if (at >= 0)
        {
            if (! NumberText::parse (value.substring (at + width), parsed.tolerance) || parsed.tolerance < 0.0)
                return refuse ("the tolerance must be a number of 0 or more");

            value = value.substring (0, at);
        }

        boundText = value;
    }
    else
    {
        return refuse ("no comparison after the figure");
    }

    if (! NumberText::parse (boundText, parsed.bound))
        return refuse ("\"" + boundText.trim() + "\" is not a number");

    expectation = parsed;
    return juce::Result::ok();
}

juce::String Expectation::describeBound() const
{
    switch (comparison)
    {
        case Comparison::atMost:    return "<= " + show (bound);
        case Comparison::atLeast:   return ">= " + show (bound);
        case Comparison::within:    return tolerance > 0.0 ? "= " + show (bound) + " " + plusMinus + " " + show (tolerance) : "= " + show (bound);
    }

    return {};
}

Expectation::Check Expectation::check (const juce::var& summary) const
{
    Check result;
    juce::Array<PathStep> steps;
    // The steps are rebuilt from the stored figure on every check, so check needs nothing beyond
    // the fields that parse sets.
    parsePath (figure, steps);

    const auto expected = "; expected " + describeBound();
    auto absent = [&]
    {
        result.message = figure + " is not measured (not in the result)" + expected;
        return result;
    };

    juce::var holder;
    juce::var value = summary;
    juce::String lastName;

    for (const auto& step : steps)
    {
        auto* object = value.getDynamicObject();

        if (object == nullptr || ! object->hasProperty (step.name))
            return absent();

        // holder keeps the object that owns the last name. For "channels[1].gainDb" that is the
        // channels[1] element, so the Reason and Below siblings are looked up beside the figure
        // and not at the top level.
        holder = value;
        lastName = step.name;
        value = object->getProperty (step.name);

        for (const int index : step.indices)
        {
            const auto* array = value.getArray();

            // Indices come only from digits, so none is negative; one past the array's end counts
            // as absent.
            if (array == nullptr || index >= array->size())
                return absent();

            value = array->getReference (index);
        }
    }

    result.value = value;

    // A JSON null, a missing value or a string counts as not measured, and a string is itself
    // taken as the reason.
    if (value.isVoid() || value.isUndefined() || value.isString())
    {
        // The reason a figure is null sits beside it, when the summary gives one.
        juce::String reason = value.isString() ? value.toString() : juce::String();

        if (reason.isEmpty())
        {
            if (const auto beside = holder[juce::Identifier (lastName + "Reason")]; beside.isString())
                reason = beside.toString();
            else if (const auto listed = holder["reasons"][juce::Identifier (lastName)]; listed.isString())
                reason = listed.toString();
        }

        const auto because = " (" + (reason.isNotEmpty() ? reason : juce::String ("null")) + ")";

        // A figure that lies below what can be measured says so with the level it lies below:
        // that decides an upper bound at or above it, and fails a lower one at or above it.
        const auto below = holder[juce::Identifier (lastName + "Below")];

        // Example with aliasingDbBelow = -120: "<=-100" is met because -120 <= -100, and ">=-110"
        // is notMet because -120 <= -110. "=-100±5" is notMet because -120 <= -105, while ">=-130"
        // stays undecided.
        if (value.isVoid() && (below.isDouble() || below.isInt() || below.isInt64()) && std::isfinite ((double) below))
        {
            const double limit = (double) below;
            const auto lies = figure + " lies below " + show (limit) + because;

            if (comparison == Comparison::atMost && limit <= bound)
            {
                result.verdict = Verdict::met;
                result.message = lies + ", meeting " + describeBound();
                return result;
            }

            // For within, the equality fails only when its whole range [bound - tolerance, bound +
            // tolerance] lies at or above the limit.
            if ((comparison == Comparison::atLeast && limit <= bound) || (comparison == Comparison::within && limit <= bound - tolerance))
            {
                result.verdict = Verdict::notMet;
                result.message = lies + expected;
                return result;
            }

            result.message = lies + ", which does not tell whether it is " + describeBound();
            return result;
        }

        result.message = figure + " is not measured" + because + expected;
        return result;
    }

    // Booleans, objects and arrays reach here and are reported as not a number.
    if (! (value.isInt() || value.isInt64() || value.isDouble()))
    {
        result.message = figure + " is not a number" + expected;
        return result;
    }

    const double number = (double) value;
    bool met = false;

    switch (comparison)
    {
        case Comparison::atMost:    met = number <= bound; break;
        case Comparison::atLeast:   met = number >= bound; break;
        // With a tolerance of 0, only exact equality meets the bound.
        case Comparison::within:    met = std::abs (number - bound) <= tolerance; break;
    }

    result.verdict = met ? Verdict::met : Verdict::notMet;
    result.message = figure + " is " + show (number) + (met ? ", meeting " + describeBound() : expected);
    return result;
}

juce::var Expectation::toJson (const Check& result) const
{
    // The order of these names must follow the Verdict enum, because the verdict's number indexes
    // this array.
    static const char* const verdictNames[] = { "met", "notMet", "notMeasured" };

    auto* object = new juce::DynamicObject();
    object->setProperty ("expectation", text);
    object->setProperty ("figure", figure);
    object->setProperty ("value", result.value);
    object->setProperty ("verdict", verdictNames[(int) result.verdict]);
    object->setProperty ("message", result.message);
    // The var holds the new DynamicObject through reference counting, so no caller deletes it.
    return juce::var (object);
}
