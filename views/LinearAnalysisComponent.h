#pragma once

#include "views/ParentTabComponent.h"
#include "analysis/LinearCurves.h"

/**
    The linear analysis tab: magnitude response ("Freq"), phase response ("Phase") or impulse
    response ("IR") of every live source, measured with a unit impulse ("Delta") or with
    noise ("Random"). In impulse mode a slider sets the impulse level.

    Each display mode keeps its own stored graphs; switching modes swaps them in and out.
*/
class LinearAnalysisComponent : public ParentTabComponent,
                                public juce::Button::Listener,
                                public juce::Slider::Listener
{
public:
    LinearAnalysisComponent();
    ~LinearAnalysisComponent() override;

    //==============================================================================
    void updateControlsFromThread() override;
    int getNumPoints (AudioThread* thread) override;
    Curves& calculateCurves (int& numCurves, AudioThread* thread) override;
    void toAxisValues (float& x, float& y) override;
    void applyColourScheme() override;

    //==============================================================================
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void mouseDown (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    /** The axes of the display mode and signal shown now, for this view's block size and rate. */
    analysis::PlotAxes getCurrentAxes() const;

    /** 0 magnitude, 1 phase, 2 impulse response. */
    int getDisplayMode() const noexcept     { return displayMode; }

    /** The readout's text for a point of this view, on the axes shown now (zoom included):
        "<level> dB/<frequency> Hz", or "<phase> rad/<frequency> Hz" in phase mode; empty
        where no readout is shown (outside the plot, over the stored graphs' rows, in
        impulse-response mode, without an engine). Message thread. */
    juce::String getReadoutText (juce::Point<float> position) const;

    /** Looks at the latest block of each live engine that published one since the last look
        and renews the latency notes (repainting when one changed). The view does this a few
        times a second while it shows; whoever paints the view without a message loop calls
        it first. Message thread. */
    void updateLatencyNotes();

    /** The latency note of slot 1 (0), slot 2 (1) or the hardware path (2): empty when the
        reported and the measured latency agree within a sample, or nothing was measured. */
    juce::String getLatencyNote (int source) const;

    /** The engine block counter (AudioThread::blocksProcessed) at the last look at that
        source's engine; 0 before the first. */
    juce::int64 getLatencyBlockSeen (int source) const;

    std::unique_ptr<juce::DrawableButton> magPhaseSwitch;
    juce::ToggleButton magnitudeToggle, phaseToggle, irToggle;
    juce::Slider levelSlider;
    juce::TextButton storeButton { "Store" };
    juce::Label readout;
    float linearRange = 10.0f;

private:
    struct LatencyState
    {
        const AudioThread* engine = nullptr;
        juce::int64 blockSeen = 0;
        juce::String note;
    };

    void refreshFigures() override;
    static juce::String describeLatency (AudioThread& engine);
    void paintLatencyNotes (juce::Graphics&);
    void paintImpulseGrid (juce::Graphics&);
    void paintSpectrumGrid (juce::Graphics&);
    void followMouse (juce::Point<float> position, bool overGraph) override;
    void engineChanged (const std::shared_ptr<AudioThread>& thread) override;
    void updateReadout();

    int displayMode = 0;
    juce::Point<float> mousePosition;
    bool mouseOverGraph = false;
    StoredSet storedSets[3];
    LatencyState latencyStates[3];
    std::unique_ptr<juce::Drawable> switchOff, switchOn;
    analysis::Curve workCurve;      // render thread, under the curve lock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinearAnalysisComponent)
};
