#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class MainContentComponent;

/** A desktop window with a loaded plug-in's editor (or JUCE's generic parameter editor), titled
    "<name> (#<slot>)" and placed at (100·slot, 100·slot). Closing it deletes it through its owner. */
class PluginWindow : public juce::DocumentWindow
{
public:
    PluginWindow (const juce::String& name, int slot, juce::AudioProcessor& processor,
                  MainContentComponent* owner, bool useGenericEditor);
    ~PluginWindow() override;

    void closeButtonPressed() override;

    juce::AudioProcessor& processor;
    juce::AudioProcessorEditor* editor = nullptr;
    MainContentComponent* owner = nullptr;
    int slot = 1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindow)
};
