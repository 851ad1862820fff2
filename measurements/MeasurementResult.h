#pragma once

#include "analysis/CurvePoint.h"

#include <juce_core/juce_core.h>
#include <vector>

/** What a measurement unit extracts from one engine: curves in axis units, in the order the
    view draws them, and figures (a JSON object; see cli/README.md). */
struct MeasurementResult
{
    std::vector<analysis::Curve> curves;

    /** Figures of the whole path; the per-channel ones go to `channels`. */
    juce::DynamicObject::Ptr figures { new juce::DynamicObject() };

    juce::Array<juce::var> channels;

    /** Set when the engine's data could not be analysed; the words are meant for the user. */
    juce::String error;
};
