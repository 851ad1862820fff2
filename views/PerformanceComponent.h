#pragma once

#include "views/ParentTabComponent.h"
#include "analysis/PerformanceRange.h"

/**
    The performance tab: the time one processBlock call takes (ms, up) against the buffer
    size (samples, across), one curve per live path, all on one time range that spans every
    path's times, the hardware path's included. Above the plot, per plug-in slot, the most
    heap allocations the plug-in made inside one processBlock call ("Allocations per block"),
    and beside them what else a real-time host cannot accept of it: locks, system calls and
    context switches per block (the engine's live counts), the denormal slowdown and the
    worst-case (99th percentile) time against the real-time budget (the engine's audit, once
    per run). Each is red when it is not zero (the ratios: above 1.5); its tooltip names the
    functions seen.

    The "Call times" toggle switches the curve area to the audit's per-call times instead:
    per slot the median, 99th percentile and maximum time of one call (ms, up) against the
    block sizes the audit timed (samples, across, from 0), and the real-time budget (block
    size / sample rate), each curve labelled at its right end. Both displays keep their own
    stored graphs.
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

    /** The real-time figures of each slot, in this order. */
    enum RealtimeFigure { locksFigure, systemCallsFigure, contextSwitchesFigure, denormalFigure, worstCaseFigure, numRealtimeFigures };
    juce::Label realtimeLabels[2][numRealtimeFigures];

    /** A figure's text, whether it reads as a fault (red), and its tooltip. */
    struct FigureText
    {
        juce::String text, tooltip;
        bool flagged = false;
    };

    static FigureText describeRealtimeFigure (const AudioThread* engine, RealtimeFigure figure);

    /** The ratios above which the denormal slowdown and the worst case are red. */
    static constexpr double ratioLimit = 1.5;
    juce::TextButton storeButton { "Store" };

    /** Shows the per-call time curves instead of the timing series. */
    juce::ToggleButton callTimesToggle { "Call times" };

    /** The curves of one slot in the call-time display, in this order. */
    enum CallTimeCurve { medianCurve, p99Curve, maxCurve, budgetCurve, numCallTimeCurves };

    /** True while the curve area shows the per-call times. Any thread. */
    bool showsCallTimes() const noexcept    { return callTimesShown.load(); }

    /** The call-time display's axes: block size 0 … the largest size timed across, 0 ms … the
        longest time or budget of the slots' audits (+10 %) up; the timing series' axes while
        no audit has finished. */
    analysis::PlotAxes getCallTimeAxes() const;

    /** A curve label of the call-time display: its text, colour and the plot point (normalised
        coordinates) it is written beside. */
    struct CurveLabel
    {
        juce::String text;
        juce::Colour colour;
        juce::Point<float> point;
    };

    /** The labels of the call-time curves now (none in the other display). Message thread. */
    std::vector<CurveLabel> getCallTimeLabels() const;

private:
    void refreshFigures() override     { refreshFromEngines(); }

    /** The axis labels' texts for the times now: y at the bottom and top, x at left and right. */
    juce::StringArray axisLabelTexts();

    void showCallTimes (bool shouldShow);
    void paintCallTimeLabels (juce::Graphics&);
    void paintCallTimeDecades (juce::Graphics&);

    juce::int64 seriesSeen[3] {};
    juce::StringArray axisLabelsShown;  // as last painted (message thread)
    int allocationsSeen[2] { -2, -2 };
    juce::String realtimeSeen[2][numRealtimeFigures];
    std::vector<double> timesCopy;      // render thread, under the curve lock

    std::atomic<bool> callTimesShown { false };
    StoredSet otherStoredGraphs;        // the stored graphs of the display not shown
    juce::String callTimesSeen;         // the audits and display last drawn (message thread)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformanceComponent)
};
