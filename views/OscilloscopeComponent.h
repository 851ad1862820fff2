#pragma once

#include "views/ParentTabComponent.h"
#include "measurements/WaveshapeMeasurement.h"

#include <functional>

/**
    The oscilloscope tab: what a source makes of a steady test sine, either its processed
    block against time ("Time") or its output against the sine it was given ("WaveSh."),
    the transfer curve, with an offset that makes up for the source's latency.

    The sine's level and frequency are shared with the harmonic view: the sliders write the
    engines' sine parameters and the settings.

    Each source's curves are computed once per block the engine publishes and reused for
    the frames in between: sorting a 65536-sample block for the transfer curve on every
    frame, on the render thread that holds the message-manager lock, would stall the GUI.
*/
class OscilloscopeComponent : public ParentTabComponent,
                              public juce::Button::Listener,
                              public juce::Slider::Listener,
                              private juce::Timer
{
public:
    OscilloscopeComponent();
    ~OscilloscopeComponent() override;

    //==============================================================================
    void engineChanged (const std::shared_ptr<AudioThread>& thread) override;
    void updateControlsFromThread() override;
    int getNumPoints (AudioThread* thread) override;
    Curves& calculateCurves (int& numCurves, AudioThread* thread) override;
    void toAxisValues (float& x, float& y) override;
    void applyColourScheme() override;

    //==============================================================================
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void mouseMove (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    /** 0 time, 1 waveshape. */
    int getDisplayMode() const noexcept     { return displayMode.load(); }

    /** The curve computations since construction that found their engine's block already
        computed and reused it. */
    juce::int64 getNumReusedComputations() const noexcept   { return reusedComputations.load(); }

    /** Called with the test frequency in Hz whenever the user chooses one (the main
        component keeps it for the engines it makes later). */
    std::function<void (double)> onTestFrequencyChosen;

    /** What a test-frequency slider of a sine view does when moved: snaps it to the whole
        number of periods per block that plays (below Nyquist, never under the slider's
        minimum), gives that count to every live engine of the view and to the settings, and
        returns the frequency to keep for engines made later. */
    static double applyTestFrequency (ParentTabComponent& view, juce::Slider& slider);

    /** Sets up a test-frequency slider: 20 … 20000 Hz with 632 Hz in the middle, 1000 Hz. */
    static void setUpFrequencySlider (juce::Slider& slider);

    std::unique_ptr<juce::DrawableButton> modeSwitch;
    juce::Slider offsetSlider, levelSlider, frequencySlider;
    juce::Label readout;

private:
    /** One source's curves, computed from one engine block. */
    struct Computed
    {
        const AudioThread* engine = nullptr;
        juce::int64 block = -1;
        int mode = -1, offset = 0, numCurves = 0;
        bool midSide = false;
        Curves curves;
    };

    void takeLatencyOf (const std::shared_ptr<AudioThread>& thread);
    void setOffsetToLatency (int latency);
    void timerCallback() override;
    void computeInto (Computed&, AudioThread& thread, int numCurves, int mode, int offset);

    std::atomic<int> displayMode { 0 };
    std::atomic<int> offsetSamples { 0 };

    // Many plug-ins report their latency only once they have processed audio: until the user
    // moves the offset, it follows the latency of the source handed in last.
    std::weak_ptr<AudioThread> latencySource;
    bool offsetFollowsLatency = true, settingOffset = false;
    float mouseX = 0.0f, mouseY = 0.0f;
    std::unique_ptr<juce::Drawable> switchOff, switchOn;

    Computed computed[3];                           // per source; render thread, under the curve lock
    WaveshapeMeasurement::Workspace workspace;      // likewise
    analysis::Curve workCurve;                      // likewise
    std::atomic<juce::int64> reusedComputations { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscilloscopeComponent)
};
