#pragma once

#include <juce_core/juce_core.h>

/**
    One --expect of the command line: a bound on a figure of the measurement's JSON summary,
    checked once the measurement is done, so that a CI step fails on the figure itself.

    Forms: "FIGURE<=X", "FIGURE>=X", "FIGURE=X±T" (or "FIGURE=X+-T"), and "FIGURE=X" for
    exactly X. FIGURE names a value of the summary: a top-level name is slot 1's figure
    ("thdDb", "measuredLatencySamples", "elapsedSeconds"); "slot2.thdDb" is slot 2's; a dot
    goes one object deeper and "[i]" picks an array element, counted from 0
    ("channels[1].gainDb").
*/
class Expectation
{
public:
    enum class Comparison { atMost, atLeast, within };

    enum class Verdict
    {
        met,
        notMet,         ///< the figure is a number outside the bound, or lies below a lower bound
        notMeasured     ///< the figure is null, absent or not a number, and the bound undecided
    };

    /** The outcome of one check: the value found (void when none) and a line for the user. */
    struct Check
    {
        Verdict verdict = Verdict::notMeasured;
        juce::var value;
        juce::String message;
    };

    //==============================================================================
    /** Reads one expectation; on failure the message quotes the text and lists the forms
        accepted. */
    static juce::Result parse (const juce::String& text, Expectation& expectation);

    /** Looks the figure up in `summary` and compares it. A null figure's reason is given when
        the summary holds one beside it ("<figure>Reason", or "reasons": { "<figure>": … }).

        A null figure with "<figure>Below" beside it lies below that level (nothing stood above
        the measurement's floor, as with "aliasingDb" where no alias does): an upper bound at
        or above that level is met, a lower bound or an equality that lies wholly at or above
        it is not met, and any other bound cannot be decided (notMeasured). */
    Check check (const juce::var& summary) const;

    /** The expectation and its check for the JSON summary: expectation, figure, value,
        verdict ("met", "notMet", "notMeasured") and message. */
    juce::var toJson (const Check& check) const;

    /** The bound in words: "<= -90", ">= 0.5", "= 480 ± 1". */
    juce::String describeBound() const;

    //==============================================================================
    juce::String text;          ///< as given on the command line
    juce::String figure;        ///< the FIGURE part
    Comparison comparison = Comparison::atMost;
    double bound = 0.0;
    double tolerance = 0.0;     ///< for `within`: the largest distance from bound counted as met
};
