/*
 * Builds a container with tabs at the top plus seven icon buttons, and reports each newly shown
 * view to a callback given at construction. The buttons are public members created here, and their
 * drawables are kept in a private vector. When the tab changes, a new view that is a
 * ParentTabComponent first takes the previous view's three visibility flags. Only then is the
 * callback run and lastTabIndex updated.
 */
#include "app/MyTabbedComponent.h"
#include "app/TabBarIcons.h"
#include "views/ParentTabComponent.h"

MyTabbedComponent::MyTabbedComponent (ViewShown onViewShownToUse)
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop), onViewShown (std::move (onViewShownToUse))
{
    // Replaces the black in an icon and returns the same drawable, so it can wrap each icon
    // factory call inline.
    auto grey = [] (std::unique_ptr<juce::Drawable> d)
    {
        d->replaceColour (juce::Colours::black, juce::Colour (0xff999999));
        return d;
    };

    settings        = makeButton ("settings", "Settings", grey (TabBarIcons::settings()));
    camera          = makeButton ("camera", "Make a screenshot", grey (TabBarIcons::camera()));
    pluginWindow    = makeButton ("pluginWindow", "Show/hide plugin window", grey (TabBarIcons::pluginWindow()));
    // Two-state buttons get a second drawable, passed as the "on" image that is shown while their
    // toggle state is on.
    parallelOrMinus = makeButton ("parallelOrMinus", "Switch between parallel or serial plugin analysis",
                                  TabBarIcons::toggleImage ("1|2"), TabBarIcons::toggleImage (juce::String::fromUTF8 ("1\xe2\x88\x92" "2")));
    pluginList      = makeButton ("pluginList", "Show plugin list browser", grey (TabBarIcons::pluginList()));
    writeTextFile   = makeButton ("writeTextFile", "Write data to text file", TabBarIcons::writeTextFile());
    LROrMs          = makeButton ("LROrMs", "Switch between left/right and mid/side analysis",
                                  TabBarIcons::toggleImage ("LR"), TabBarIcons::toggleImage ("MS"));

    // Only these two buttons toggle on click. The transparent on-background leaves their on-image
    // alone to show the state.
    for (auto* toggle : { parallelOrMinus.get(), LROrMs.get() })
    {
        toggle->setClickingTogglesState (true);
        toggle->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    }
}

MyTabbedComponent::~MyTabbedComponent() = default;

std::unique_ptr<juce::DrawableButton> MyTabbedComponent::makeButton (const juce::String& name, const juce::String& tooltip,
                                                                     std::unique_ptr<juce::Drawable> normal,
                                                                     std::unique_ptr<juce::Drawable> on)
{
    auto button = std::make_unique<juce::DrawableButton> (name, juce::DrawableButton::ImageOnButtonBackground);
    button->setImages (normal.get(), nullptr, nullptr, nullptr, on.get());
    button->setTooltip (tooltip);
    // The drawables are kept for the component's lifetime. A missing on-image is not stored, so
    // each button adds one or two entries.
    drawables.push_back (std::move (normal));
    if (on != nullptr)
        drawables.push_back (std::move (on));
    return button;
}

void MyTabbedComponent::currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName)
{
    // A tab whose content is not a ParentTabComponent gets no flags and no callback, and
    // lastTabIndex keeps pointing at the last such view.
    auto* newView = dynamic_cast<ParentTabComponent*> (getTabContentComponent (newCurrentTabIndex));

    if (newView == nullptr)
        return;

    // lastTabIndex starts at 0, so the first change copies the flags from tab 0.
    auto* previousView = dynamic_cast<ParentTabComponent*> (getTabContentComponent (lastTabIndex));

    if (previousView != nullptr)
    {
        newView->showFirstSlot = previousView->showFirstSlot;
        newView->showSecondSlot = previousView->showSecondSlot;
        newView->showHardware = previousView->showHardware;
    }

    // The callback sees the flags already copied, while lastTabIndex still names the previous tab
    // until the next line.
    onViewShown (*newView, newCurrentTabName);
    lastTabIndex = newCurrentTabIndex;
}
