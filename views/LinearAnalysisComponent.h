#pragma once

#include "views/ParentTabComponent.h"
#include "analysis/LinearCurves.h"
#include "measurements/LinearMeasurement.h"

#include <limits>

/**
    The linear analysis tab: magnitude response ("Freq"), phase response ("Phase"), impulse
    response ("IR"), group delay ("GD") or cumulative spectral decay ("Decay") of every live
    source, measured with a unit impulse ("Delta") or with noise ("Random"). In impulse mode a
    slider sets the impulse level.

    Magnitude and group delay are smoothed as the smoothing box says (remembered in the
    settings); "Remove latency" takes the reported latency out of phase and group delay. The
    decay is drawn as a waterfall of each channel's slices, one per millisecond by default,
    the earliest in front, each later one further right and up and hidden where a nearer one
    stands in front of it; the axes are those of the front slice. With "Image" on, the decay
    is a colour image instead: time after the onset across, frequency up, the level as colour.
    Group delay and decay need the impulse: with noise they draw nothing and say so.

    The group delay axis and the decay's level axis follow the data: the group delay axis
    holds every delay of the live curves and the stored graphs (and 0), rounded to a grid of
    round steps; the decay's top is the next 10 dB above the loudest bin. They are chosen on
    the message thread when the view looks at the engines (updateLatencyNotes) and when the
    display changes; the stored graphs move with them.

    The text export gives the curves without smoothing and without the waterfall's offsets
    (one curve per slice and channel) unless "Export as shown" is on; stored graphs keep what
    was shown, a waterfall as one row per channel.

    Each display mode keeps its own stored graphs; switching modes swaps them in and out.
*/
class LinearAnalysisComponent : public ParentTabComponent,
                                public juce::Button::Listener,
                                public juce::Slider::Listener,
                                public juce::ComboBox::Listener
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
    const Curves* computeCurvesOf (int source, int& numCurves) override;

    //==============================================================================
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void mouseDown (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    /** The axes of the display mode and signal shown now, for this view's block size and rate. */
    analysis::PlotAxes getCurrentAxes() const;

    /** 0 magnitude, 1 phase, 2 impulse response, 3 group delay, 4 decay. */
    int getDisplayMode() const noexcept     { return displayMode; }

    /** The smoothing the box shows. */
    analysis::FractionalOctaveSmoothing::Width getSmoothing() const noexcept;

    /** Shows and applies a smoothing, and with `remember` keeps it in the settings (the box's
        own choice does). Message thread. */
    void setSmoothing (analysis::FractionalOctaveSmoothing::Width width, bool remember);

    /** Decay slices computed (step, count) and drawn (every `getDecayDrawStep()`-th). */
    double decayStepMs = 0.1;
    int decaySlices = 201;
    int getDecayDrawStep() const noexcept;

    /** Share of the plot's width and height the waterfall's slices move by from front to back. */
    static constexpr float waterfallDepthX = 0.25f, waterfallDepthY = 0.3f;

    /** The readout's text for a point of this view, on the axes shown now (zoom included):
        "<level> dB/<frequency> Hz", "<phase> rad/<frequency> Hz" in phase mode,
        "<delay> ms (<samples> samples)/<frequency> Hz" in group delay mode, the front slice's
        level in decay mode; empty where no readout is shown (outside the plot, over the stored
        graphs' rows, in impulse-response mode, without an engine). Message thread. */
    juce::String getReadoutText (juce::Point<float> position) const;

    /** Looks at the latest block of each live engine that published one since the last look
        and renews the latency notes and the axes that follow the data (repainting when one
        changed). The view does this a few times a second while it shows; whoever paints the
        view without a message loop calls it first. Message thread. */
    void updateLatencyNotes();

    /** Chooses the group delay or decay axis from the live engines' latest blocks and the
        stored graphs shown (nothing in the other displays), moving the stored graphs onto it.
        Message thread. */
    void updateFollowingAxes();

    /** True while the decay is shown as a colour image rather than a waterfall. */
    bool showsDecayImage() const noexcept   { return displayMode == 4 && decayImageToggle.getToggleState(); }

    /** The decay image painted last (empty before one was painted). Message thread. */
    const juce::Image& getDecayImage() const noexcept   { return decayImage; }

    /** The latency note of slot 1 (0), slot 2 (1) or the hardware path (2): empty when the
        reported and the measured latency agree within a sample, or nothing was measured. */
    juce::String getLatencyNote (int source) const;

    /** The engine block counter (AudioThread::blocksProcessed) at the last look at that
        source's engine; 0 before the first. */
    juce::int64 getLatencyBlockSeen (int source) const;

    std::unique_ptr<juce::DrawableButton> magPhaseSwitch;
    juce::ToggleButton magnitudeToggle, phaseToggle, irToggle, groupDelayToggle, decayToggle;
    juce::ToggleButton removeLatencyToggle { "Remove latency" }, exportAsShownToggle { "Export as shown" };
    juce::ToggleButton decayImageToggle { "Image" };
    juce::ComboBox smoothingBox;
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

    void setDisplayModeFrom (juce::Button* button);
    void paintDecayLabels (juce::Graphics&);
    void paintDecayImage (juce::Graphics&);
    void buildDecayImage();
    void computeWaterfall (AudioThread& thread, int channel, const LinearMeasurement::CurveOptions& options,
                           int every, int shown, bool hideLines, std::vector<juce::Point<float>>& out);
    LinearMeasurement::CurveOptions getCurveOptions (AudioThread* thread) const;
    static void unsqueezeDecay (float& x, float& y) noexcept;
    LinearDisplay getDisplay() const noexcept;

    int displayMode = 0;
    std::atomic<int> smoothingIndex { 0 };
    std::atomic<bool> removeLatency { true }, exportAsShown { false };
    bool drawing = false;                       // under the curve computation lock
    std::atomic<bool> storing { false };        // set by the message thread
    juce::Point<float> mousePosition;
    bool mouseOverGraph = false;
    StoredSet storedSets[5];
    LatencyState latencyStates[3];
    std::unique_ptr<juce::Drawable> switchOff, switchOn;
    analysis::Curve workCurve;      // under the curve computation lock
    LinearMeasurement::Workspace workspace;
    std::vector<float> horizon;     // under the curve computation lock: the waterfall's hidden lines

    // The axes that follow the data: written by the message thread inside a ScopedPause.
    std::atomic<double> groupDelayLowest { -0.1 * analysis::LinearCurves::groupDelayTopMs },
                        groupDelayHighest { analysis::LinearCurves::groupDelayTopMs },
                        decayTop { std::numeric_limits<double>::quiet_NaN() };
    LinearMeasurement::Workspace axisWorkspace, imageWorkspace;     // message thread
    analysis::Curve axisCurve;                                      // message thread
    juce::Image decayImage;                                         // message thread
    const void* imageEngine = nullptr;
    juce::int64 imageBlock = -1;
    juce::String imageKey;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinearAnalysisComponent)
};
