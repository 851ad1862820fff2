#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** The window a child process shows its plug-in's editor in (or JUCE's generic parameter
    editor): titled and placed as the program places its own plug-in windows. The close
    button calls onClose, with which the owner deletes the window. */
class ChildPluginWindow : public juce::DocumentWindow
{
public:
    ChildPluginWindow (const juce::String& title, juce::Point<int> topLeft, juce::AudioProcessor& processor,
                       bool useGenericEditor, std::function<void()> onClose);
    ~ChildPluginWindow() override;

    void closeButtonPressed() override;

private:
    juce::AudioProcessor& processor;
    juce::AudioProcessorEditor* editor = nullptr;
    std::function<void()> onClose;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChildPluginWindow)
};
