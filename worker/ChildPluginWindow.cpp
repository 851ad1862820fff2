/*
 * Shows a plug-in's own editor in a window, or JUCE's generic parameter editor when asked for or
 * when the plug-in has none, and hands the close button to a callback.
 */
#include "worker/ChildPluginWindow.h"

ChildPluginWindow::ChildPluginWindow (const juce::String& title, juce::Point<int> topLeft, juce::AudioProcessor& processorToShow,
                                      bool useGenericEditor, std::function<void()> onCloseToUse)
    : juce::DocumentWindow (title, juce::Colour (0xffd3d3d3), juce::DocumentWindow::closeButton, true),
      processor (processorToShow), onClose (std::move (onCloseToUse))
{
    setSize (400, 300);

    if (processor.hasEditor() && ! useGenericEditor)
        editor = processor.createEditorIfNeeded();

    if (editor == nullptr)
        editor = new juce::GenericAudioProcessorEditor (processor);

    setContentOwned (editor, true);
    setTopLeftPosition (topLeft);
    setVisible (true);
}

ChildPluginWindow::~ChildPluginWindow()
{
    // The processor is told its editor is going before the content is cleared.
    processor.editorBeingDeleted (editor);
    clearContentComponent();
}

void ChildPluginWindow::closeButtonPressed()
{
    if (auto close = onClose)
        close();
}
