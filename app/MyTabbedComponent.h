#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ParentTabComponent;

/**
    The tab bar with the six analysis views and the seven icon buttons placed in it. Switching
    tabs makes the measurement follow the visible view.
*/
class MyTabbedComponent : public juce::TabbedComponent
{
public:
    /** Called with the view of the tab that has just been shown and the tab's name. */
    using ViewShown = std::function<void (ParentTabComponent& view, const juce::String& tabName)>;

    explicit MyTabbedComponent (ViewShown onViewShown);
    ~MyTabbedComponent() override;

    void currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName) override;

    /** Index of the tab shown before the current one. */
    int lastTabIndex = 0;

    std::unique_ptr<juce::DrawableButton> settings, camera, pluginWindow, parallelOrMinus,
                                          pluginList, writeTextFile, LROrMs;

private:
    ViewShown onViewShown;
    std::vector<std::unique_ptr<juce::Drawable>> drawables;

    std::unique_ptr<juce::DrawableButton> makeButton (const juce::String& name, const juce::String& tooltip,
                                                      std::unique_ptr<juce::Drawable> normal,
                                                      std::unique_ptr<juce::Drawable> on = {});

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyTabbedComponent)
};
