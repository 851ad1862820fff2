#pragma once

#include "views/ParentTabComponent.h"
#include "analysis/PerformanceRange.h"

/**
    The performance tab: the time one processBlock call takes (ms, up) against the buffer
    size (samples, across), one curve per live path, all on one time range that spans every
    path's times, the hardware path's included. Above the plot, per plug-in slot, the most
    heap allocations the plug-in made inside one processBlock call ("Allocations per block").
*/
class PerformanceComponent : public ParentTabComponent,
                             public juce::Button::Listener
{
public:
    PerformanceComponent();
    ~PerformanceComponent() override;

    int getNumPoints (AudioThread* thread) override;
    Curves& calculateCurves (int& numCurves, AudioThread* thread) override;
    void toAxisValues (float& x, float& y) override;
    void applyColourScheme() override;

    /** The curve is the last timing series: the blocks between two series change nothing. */
    bool drawsEveryBlock() const override    { return false; }

    void buttonClicked (juce::Button*) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The time range over the processing times of every live path (slots and hardware). */
    analysis::PerformanceRange getSharedRange() const;

    /** The text shown for an engine's allocation count. */
    static juce::String describeAllocations (const AudioThread* engine);

    /** Reads the engines' series counts and allocation counts and refreshes the labels and
        axes when they changed (the timer's work, callable directly). */
    void refreshFromEngines();

    /** "Allocations per block: N" of slot 1 and slot 2. */
    juce::Label allocationLabels[2];
    juce::TextButton storeButton { "Store" };

private:
    void refreshFigures() override     { refreshFromEngines(); }

    /** The axis labels' texts for the times now: y at the bottom and top, x at left and right. */
    juce::StringArray axisLabelTexts();

    juce::int64 seriesSeen[3] {};
    juce::StringArray axisLabelsShown;  // as last painted (message thread)
    int allocationsSeen[2] { -2, -2 };
    std::vector<double> timesCopy;      // render thread, under the curve lock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformanceComponent)
};
