#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    The latency of a VST2 plug-in as it really is once the plug-in runs.

    A VST2 effect states its latency in the effect's initialDelay field, which JUCE reads when
    the plug-in is opened and resumed. Some plug-ins fill the field only in their first process
    call and never tell the host (no audioMasterIOChanged), so a host that reads it at resume
    keeps 0 for a plug-in that delays by hundreds of samples. settle() runs one silent block
    through a prepared VST2 plug-in and takes the field's value then. Other formats are left
    alone. Message thread, after prepareToPlay and before the processor is measured.
*/
struct Vst2Latency
{
    /** For a prepared VST2 plug-in: processes one silent block of `blockSize` samples and sets
        the processor's latency to the plug-in's initialDelay. Returns true when the latency
        changed. Does nothing (false) for any other processor. */
    static bool settle (juce::AudioProcessor& processor, int blockSize);
};
