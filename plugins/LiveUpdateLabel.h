#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A label whose editor reports every keystroke to a text-editor listener while it is open. */
class LiveUpdateLabel : public juce::Label
{
public:
    explicit LiveUpdateLabel (juce::TextEditor::Listener* listenerToAdd) : listener (listenerToAdd) {}

    void editorShown (juce::TextEditor*) override;
    void editorAboutToBeHidden (juce::TextEditor*) override;

private:
    juce::TextEditor::Listener* listener = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveUpdateLabel)
};
