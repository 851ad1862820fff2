#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/**
    What the data sheet's picture and page both write: the columns of a measurer summary (one
    per plug-in) and the text of each figure, from the `specsheet` JSON (SpecSheet::toJson).
*/
namespace SpecSheetText
{
    /** One plug-in's sheet. */
    struct Column
    {
        juce::String title;     ///< the plug-in's name
        juce::var sheet;        ///< its `specsheet` object
    };

    /** Slot 1's sheet and, when there is one, slot 2's, from a measurer summary. */
    std::vector<Column> columnsOf (const juce::var& summary);

    /** A figure of an object as the sheet shows it: the number (two decimals; Hz as whole
        numbers from 100 Hz on, call counts as whole numbers), "< x" for one below the floor, "x (floor)" for one held at the
        analyser's floor, "n/a" for one without a value. */
    juce::String formatFigure (const juce::var& object, const juce::String& name);

    /** True for a figure that counts calls per block (shown as a whole number). */
    bool isCount (const juce::String& name);

    /** The cell of a row: the first channel's figure, then " / " and the second's where it
        differs; a call count above zero with the plug-in's functions that made it in
        parentheses. */
    juce::String formatCell (const juce::var& sheet, const juce::String& name);

    /** Why a figure has no value (its `<name>Reason`), or empty. */
    juce::String reasonFor (const juce::var& sheet, const juce::String& name);

    /** "48000 Hz, blocks of 16384 samples, tone 997.6 Hz, ..., Klanquist 2.3.0". */
    juce::String describeConditions (const juce::var& sheet);
}
