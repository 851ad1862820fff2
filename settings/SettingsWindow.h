#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A desktop window titled "Settings" with only a close button. Closing takes it off the screen;
    whoever owns it keeps the object until it is replaced. */
class SettingsWindow : public juce::DocumentWindow
{
public:
    explicit SettingsWindow (juce::Colour background);

    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsWindow)
};
