/*
 * Loads the saved state into the processor when there is one, then sets each listed value on the
 * parameter with the same index, if its name still matches.
 */
#include "plugins/PluginStateSnapshot.h"

#include <cmath>

void PluginStateSnapshot::restoreInto (juce::AudioProcessor& processor) const
{
    if (! state.isEmpty())
        processor.setStateInformation (state.getData(), (int) state.getSize());

    const auto& parameters = processor.getParameters();

    // The loop stops at the shorter of the two lists, so extra values or parameters are left
    // alone.
    for (size_t i = 0; i < parameterValues.size() && (int) i < parameters.size(); ++i)
    {
        auto* parameter = parameters[(int) i];
        const auto& [name, value] = parameterValues[i];

        if (parameter->getName (1024) == name && parameter->getValue() != value)
            parameter->setValue (value);
    }
}
