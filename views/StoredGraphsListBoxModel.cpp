/*
 * Backs a juce::ListBox of stored curves. Each row paints a line in its curve's colour over the
 * left quarter and a red X over the right fifth, and carries a StoredGraphRow holding the editable
 * name. Clicks are sorted by x against the width last painted: the X deletes the row, and the line
 * opens a colour selector whose changes come back through changeListenerCallback. colours and
 * names are parallel arrays indexed by row, changed under the owner's curve lock.
 */
#include "views/StoredGraphsListBoxModel.h"
#include "views/StoredGraphRow.h"

StoredGraphsListBoxModel::StoredGraphsListBoxModel (Owner& ownerToUse, juce::ListBox& listToUse, juce::Component& dialogParentToUse)
    : owner (ownerToUse), list (listToUse), dialogParent (dialogParentToUse)
{
}

StoredGraphsListBoxModel::~StoredGraphsListBoxModel() = default;

//==============================================================================
int StoredGraphsListBoxModel::getNumRows()
{
    return names.size();
}

void StoredGraphsListBoxModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    if (! juce::isPositiveAndBelow (row, names.size()))
        return;

    g.setColour (colours[row]);
    g.drawLine (0.0f, (float) height * 0.5f, (float) width * 0.25f, (float) height * 0.5f, 2.0f);

    g.setColour (juce::Colour (0xffff0000));
    g.drawText ("X", juce::Rectangle<float> (0.8f * (float) width, 0.0f, 0.2f * (float) width, (float) height),
                juce::Justification::centred);

    // Clicks and row components use the width last painted; before any paint it stays at 200.
    rowWidth = width;
}

juce::Component* StoredGraphsListBoxModel::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    auto* rowComponent = dynamic_cast<StoredGraphRow*> (existing);

    // A component this call does not return must be deleted here, whether its row is past the end
    // or it is of another type.
    if (row >= names.size() || (existing != nullptr && rowComponent == nullptr))
    {
        delete existing;
        existing = nullptr;
        rowComponent = nullptr;

        if (row >= names.size())
            return nullptr;
    }

    if (rowComponent == nullptr)
    {
        rowComponent = new StoredGraphRow();
        // Renames write straight into names; an index that a delete has since put out of range is
        // ignored.
        rowComponent->onRename = [this] (int renamedRow, const juce::String& text)
        {
            if (juce::isPositiveAndBelow (renamedRow, names.size()))
                names.set (renamedRow, text);
        };
    }

    rowComponent->update (row, names[row], rowWidth, list.getRowHeight());
    return rowComponent;
}

void StoredGraphsListBoxModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (! juce::isPositiveAndBelow (row, names.size()))
        return;

    const auto x = e.position.x;

    // With rowWidth 200, x above 160 hits the painted X and x below 50 hits the colour line;
    // clicks in between do nothing here.
    if (x > 0.8f * (float) rowWidth)
        deleteRow (row);
    else if (x < 0.25f * (float) rowWidth)
        showColourDialog (row);
}

void StoredGraphsListBoxModel::deleteRow (int row)
{
    {
        // The render thread draws the stored curves with these colours: remove both at once.
        const juce::ScopedLock sl (owner.getCurveLock());

        // The range is checked inside the lock, and all three removals happen before it is
        // released, so the render thread never sees the counts differ.
        if (! juce::isPositiveAndBelow (row, names.size()))
            return;

        colours.remove (row);
        names.remove (row);

        owner.removeStoredCurve (row);
    }

    // These run after the lock is released; updateContent re-reads getNumRows.
    owner.curvesChanged();
    list.updateContent();
    list.repaint();
}

void StoredGraphsListBoxModel::setRowColour (int row, juce::Colour colour)
{
    {
        const juce::ScopedLock sl (owner.getCurveLock());

        if (! juce::isPositiveAndBelow (row, colours.size()))
            return;

        colours.set (row, colour);
    }

    owner.curvesChanged();
    list.repaint();
}

void StoredGraphsListBoxModel::showColourDialog (int row)
{
    auto selector = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showColourAtTop
                                                             | juce::ColourSelector::showSliders
                                                             | juce::ColourSelector::showColourspace,
                                                            4, 7);
    selector->setSize (190, 170);
    selector->setCurrentColour (colours[row], juce::dontSendNotification);
    // The row index rides along as a property and is read back in changeListenerCallback.
    selector->getProperties().set ("row", row);
    selector->addChangeListener (this);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Change colour";
    options.dialogBackgroundColour = juce::Colours::black;
    options.content.setOwned (selector.release());
    options.componentToCentreAround = &dialogParent;
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.launchAsync();
}

//==============================================================================
void StoredGraphsListBoxModel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Only ColourSelector broadcasters are handled; setRowColour ignores a row no longer in range.
    if (auto* selector = dynamic_cast<juce::ColourSelector*> (source))
        setRowColour ((int) selector->getProperties()["row"], selector->getCurrentColour());
}
