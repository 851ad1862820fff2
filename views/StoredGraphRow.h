#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

/**
    The component of one row of a view's stored-graphs list: the curve's name in an editable
    label. The row owns its label, so whoever deletes the row (the list box) deletes both.

    Clicks fall through to the list box, which paints the colour line and the delete mark.
*/
class StoredGraphRow : public juce::Component,
                       private juce::Label::Listener
{
public:
    StoredGraphRow();
    ~StoredGraphRow() override;

    /** Shows row `rowIndex` with this name; the label spans the part of the row between the
        colour line (first quarter) and the delete mark (last fifth). */
    void update (int rowIndex, const juce::String& name, int rowWidth, int rowHeight);

    /** The row this component shows now. */
    int getRow() const noexcept                 { return row; }

    /** Called with the row and the new text when the user has edited the name. */
    std::function<void (int row, const juce::String& newName)> onRename;

    juce::Label label;

private:
    void labelTextChanged (juce::Label*) override;

    int row = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StoredGraphRow)
};
