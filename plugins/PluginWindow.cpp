#include "plugins/PluginWindow.h"

PluginWindow::PluginWindow (const juce::String& name, int slotNumber, juce::AudioProcessor& processorToShow,
                            std::function<void()> onCloseToUse, bool useGenericEditor)
    : juce::DocumentWindow (name + " (#" + juce::String (slotNumber) + ")", juce::Colour (0xffd3d3d3),
                            juce::DocumentWindow::closeButton, true),
      processor (processorToShow), onClose (std::move (onCloseToUse)), slot (slotNumber)
{
    setSize (400, 300);

    if (processor.hasEditor() && ! useGenericEditor)
        editor = processor.createEditorIfNeeded();

    if (editor == nullptr)
        editor = new juce::GenericAudioProcessorEditor (processor);

    setContentOwned (editor, true);
    setTopLeftPosition (100 * slot, 100 * slot);
    setVisible (true);
}

PluginWindow::~PluginWindow()
{
    // The processor must forget the editor before the window deletes it.
    processor.editorBeingDeleted (editor);
    clearContentComponent();
}

void PluginWindow::closeButtonPressed()
{
    // The owner deletes this window, and this function object with it: call a copy.
    if (auto close = onClose)
        close();
}
