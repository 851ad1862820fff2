/*
 * Keeps one editable name label per list row and reports edits through onRename with the row index
 * last passed to update.
 */
#include "views/StoredGraphRow.h"

StoredGraphRow::StoredGraphRow()
    : juce::Component ("rowcomp")
{
    // Children still take clicks so the label can be edited; clicks on the row itself reach the
    // parent.
    setInterceptsMouseClicks (false, true);
    label.setEditable (true);
    label.addListener (this);
    addAndMakeVisible (label);
}

StoredGraphRow::~StoredGraphRow()
{
    label.removeListener (this);
}

void StoredGraphRow::update (int rowIndex, const juce::String& name, int rowWidth, int rowHeight)
{
    row = rowIndex;

    const auto w = (float) rowWidth;
    const auto x = juce::jmin (0.25f * w, w);
    label.setText (name, juce::dontSendNotification);
    label.setName ("Label" + juce::String (row));
    // With a width of 400 the label starts at 100 and is 400 - 100 - 80 = 220 wide.
    label.setBounds ((int) x, 0, (int) (w - x - juce::jmin (0.2f * w, w - x)), rowHeight);
}

void StoredGraphRow::labelTextChanged (juce::Label*)
{
    if (onRename != nullptr)
        onRename (row, label.getText());
}
