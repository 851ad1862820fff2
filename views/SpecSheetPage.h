#pragma once

#include "views/SpecSheetText.h"

#include <vector>

/**
    The data sheet as one self-contained HTML page (well-formed XHTML, no outside files): the
    conditions, the figures table (a column per plug-in, every value cell carrying its JSON
    name and exact value as data-name / data-column / data-value, the reason beside a missing
    one), the harmonics of each plug-in as a table, the picture (SpecSheetPicture) inline as
    a PNG, and the sheets' JSON.
*/
namespace SpecSheetPage
{
    juce::String html (const std::vector<SpecSheetText::Column>& columns, const juce::MemoryBlock& png);
}
