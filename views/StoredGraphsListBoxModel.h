#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

/**
    Model of a view's list of stored graphs: one row per frozen curve, showing a line in the
    curve's colour (click it to change the colour), the name in an editable label (a StoredGraphRow), and a red
    "X" that deletes the row together with its curve.

    Row i, colours[i], names[i] and the owner's stored curve i always describe the same curve.
*/
class StoredGraphsListBoxModel : public juce::ListBoxModel,
                                 public juce::ChangeListener
{
public:
    /** What the model needs of the view whose stored curves it lists. Message thread. */
    class Owner
    {
    public:
        virtual ~Owner() = default;

        /** The lock around the stored curves and their colours (see app/LockOrder.h). */
        virtual juce::CriticalSection& getCurveLock() = 0;

        /** Removes stored curve `index`; called with getCurveLock() held. An index out of
            range is ignored. */
        virtual void removeStoredCurve (int index) = 0;

        /** Asks the view's graph for a new frame: the stored curves or their colours changed. */
        virtual void curvesChanged() noexcept = 0;
    };

    /** The model of `list`, which shows the stored curves of `owner`; the colour dialog
        centres on `dialogParent`. All three outlive the model. */
    StoredGraphsListBoxModel (Owner& owner, juce::ListBox& list, juce::Component& dialogParent);
    ~StoredGraphsListBoxModel() override;

    //==============================================================================
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    //==============================================================================
    /** Removes row `row`, its colour and the owner's curve (under the owner's curve lock). */
    void deleteRow (int row);

    /** Gives row `row` a new colour and repaints the list. */
    void setRowColour (int row, juce::Colour colour);

    /** Opens the "Change colour" dialog for a row. */
    void showColourDialog (int row);

    //==============================================================================
    juce::Array<juce::Colour> colours;
    juce::StringArray names;
    int rowWidth = 200;

private:
    Owner& owner;
    juce::ListBox& list;
    juce::Component& dialogParent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StoredGraphsListBoxModel)
};
