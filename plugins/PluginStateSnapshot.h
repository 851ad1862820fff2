#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

/**
    What a fresh instance of a plug-in needs to come back as an earlier one was: the state the
    plug-in saved, and parameter values that may be newer than that state (set after it was
    saved, by the program or by the plug-in itself). A slot reloading its plug-in takes one
    from the old instance (ChildProcessPlugin::getLastKnownState() once its child has gone)
    and restores it into the new one.
*/
struct PluginStateSnapshot
{
    juce::MemoryBlock state;

    /** Parameter names and normalised values, by index; empty when the state is all there is. */
    std::vector<std::pair<juce::String, float>> parameterValues;

    bool isEmpty() const noexcept       { return state.isEmpty() && parameterValues.empty(); }

    /** The state first, then every listed value that it left different (only where the
        instance's parameter of that index has the same name: a rebuilt plug-in may have
        others). */
    void restoreInto (juce::AudioProcessor& processor) const;
};
