#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** A desktop window with a loaded plug-in's editor (or JUCE's generic parameter editor), titled
    "<name> (#<slot>)" and placed at (100·slot, 100·slot). Its close button calls onClose, with
    which its owner deletes it (nothing happens when onClose is empty). The program shows its
    in-process plug-ins in it, and a plug-in host child process the plug-in it runs. */
class PluginWindow : public juce::DocumentWindow
{
public:
    PluginWindow (const juce::String& name, int slot, juce::AudioProcessor& processor,
                  std::function<void()> onClose, bool useGenericEditor);
    ~PluginWindow() override;

    void closeButtonPressed() override;

    juce::AudioProcessor& processor;
    juce::AudioProcessorEditor* editor = nullptr;
    std::function<void()> onClose;
    int slot = 1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindow)
};
