/*
 * Attaches the given listener to the label's editor only while that editor is shown, and detaches
 * it before it hides.
 */
#include "plugins/LiveUpdateLabel.h"

void LiveUpdateLabel::editorShown (juce::TextEditor* editor)
{
    if (editor != nullptr && listener != nullptr)
        editor->addListener (listener);
}

void LiveUpdateLabel::editorAboutToBeHidden (juce::TextEditor* editor)
{
    if (editor != nullptr && listener != nullptr)
        editor->removeListener (listener);
}
