#include "StoredGraphsListBoxModel.h"
#include "ParentTabComponent.h"

StoredGraphsListBoxModel::StoredGraphsListBoxModel (ParentTabComponent* ownerToUse)
    : owner (ownerToUse)
{
}

StoredGraphsListBoxModel::~StoredGraphsListBoxModel()
{
    for (auto* c : rowComponents)
        c->removeComponentListener (this);
}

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

    rowWidth = width;
}

juce::Component* StoredGraphsListBoxModel::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    if (row >= names.size())
    {
        if (existing != nullptr)
        {
            rowComponents.removeFirstMatchingValue (existing);
            delete existing;
        }

        return nullptr;
    }

    auto* container = existing;
    juce::Label* label = nullptr;

    if (container == nullptr)
    {
        container = new juce::Component ("rowcomp");
        container->setInterceptsMouseClicks (false, true);
        label = new juce::Label();
        container->addAndMakeVisible (label);
        container->addComponentListener (this);
        rowComponents.add (container);
    }
    else
    {
        label = dynamic_cast<juce::Label*> (container->getChildComponent (0));
    }

    if (label != nullptr)
    {
        const auto w = (float) rowWidth;
        const auto x = juce::jmin (0.25f * w, w);
        label->setText (names[row], juce::dontSendNotification);
        label->setName ("Label" + juce::String (row));
        label->setEditable (true);
        label->setBounds ((int) x, 0, (int) (w - x - juce::jmin (0.2f * w, w - x)), owner->storedGraphsList.getRowHeight());
        label->removeListener (this);
        label->addListener (this);
    }

    return container;
}

void StoredGraphsListBoxModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (! juce::isPositiveAndBelow (row, names.size()))
        return;

    const auto x = e.position.x;

    if (x > 0.8f * (float) rowWidth)
        deleteRow (row);
    else if (x < 0.25f * (float) rowWidth)
        showColourDialog (row);
}

void StoredGraphsListBoxModel::deleteRow (int row)
{
    {
        // The render thread draws storedCurves with these colours: remove both at once.
        const juce::ScopedLock sl (owner->curveLock);

        if (! juce::isPositiveAndBelow (row, names.size()))
            return;

        colours.remove (row);
        names.remove (row);

        if (juce::isPositiveAndBelow (row, (int) owner->storedCurves.size()))
            owner->storedCurves.erase (owner->storedCurves.begin() + row);
    }

    owner->storedGraphsList.updateContent();
    owner->storedGraphsList.repaint();
}

void StoredGraphsListBoxModel::setRowColour (int row, juce::Colour colour)
{
    {
        const juce::ScopedLock sl (owner->curveLock);

        if (! juce::isPositiveAndBelow (row, colours.size()))
            return;

        colours.set (row, colour);
    }

    owner->storedGraphsList.repaint();
}

void StoredGraphsListBoxModel::showColourDialog (int row)
{
    auto selector = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showColourAtTop
                                                             | juce::ColourSelector::showSliders
                                                             | juce::ColourSelector::showColourspace,
                                                            4, 7);
    selector->setSize (190, 170);
    selector->setCurrentColour (colours[row], juce::dontSendNotification);
    selector->getProperties().set ("row", row);
    selector->addChangeListener (this);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Change colour";
    options.dialogBackgroundColour = juce::Colours::black;
    options.content.setOwned (selector.release());
    options.componentToCentreAround = owner;
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.launchAsync();
}

//==============================================================================
void StoredGraphsListBoxModel::labelTextChanged (juce::Label* label)
{
    const auto row = label->getName().fromFirstOccurrenceOf ("Label", false, false).getIntValue();

    if (juce::isPositiveAndBelow (row, names.size()))
        names.set (row, label->getText());
}

void StoredGraphsListBoxModel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (auto* selector = dynamic_cast<juce::ColourSelector*> (source))
        setRowColour ((int) selector->getProperties()["row"], selector->getCurrentColour());
}

void StoredGraphsListBoxModel::componentBeingDeleted (juce::Component& component)
{
    rowComponents.removeFirstMatchingValue (&component);

    if (auto* label = dynamic_cast<juce::Label*> (component.getChildComponent (0)))
        label->removeListener (this);

    component.deleteAllChildren();
}
