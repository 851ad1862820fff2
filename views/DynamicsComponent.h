#pragma once

#include "views/ParentTabComponent.h"
#include "analysis/CurvePoint.h"

#include <cmath>
#include <functional>

/**
    The dynamics tab: how a source reacts to level. "Ramp" plots the output level against the
    level of a sine stepping from a minimum to a maximum, with the unity line and a marker at
    the level being played; "Att/Rel" plots the processed waveform of three sine bursts at
    three levels, so that the gain changes at each step (attack, release) show.

    The range, the hold time per level and the bursts are entered here and go to every live
    engine; the main component gives the bursts to the engines it makes later. Each mode keeps
    its own stored graphs.
*/
class DynamicsComponent : public ParentTabComponent,
                          public juce::Button::Listener,
                          public juce::Label::Listener,
                          public juce::Slider::Listener,
                          public juce::ComboBox::Listener
{
public:
    DynamicsComponent();
    ~DynamicsComponent() override;

    //==============================================================================
    void engineChanged (const std::shared_ptr<AudioThread>& thread) override;
    void updateControlsFromThread() override;
    int getNumPoints (AudioThread* thread) override;
    Curves& calculateCurves (int& numCurves, AudioThread* thread) override;
    void toAxisValues (float& x, float& y) override;
    void applyColourScheme() override;

    //==============================================================================
    void buttonClicked (juce::Button*) override;
    void labelTextChanged (juce::Label*) override;
    void sliderValueChanged (juce::Slider*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void mouseDown (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    /** Gives an engine the burst durations and levels entered here. */
    void applyBurstParametersTo (AudioThread& thread) const;

    /** Blocks per step-time item at this view's rate (at least 1). */
    int getHoldBlocksPerItem() const noexcept;

    /** The curve computations since construction that found their engine's burst ring as it
        was last time and reused the curves. */
    juce::int64 getNumReusedComputations() const noexcept   { return reusedComputations.load(); }

    /** True in Att/Rel mode. */
    bool isShowingBursts() const noexcept     { return signalType.load() == SignalType::bursts; }

    /** Called with the test frequency in Hz whenever the user chooses one. */
    std::function<void (double)> onTestFrequencyChosen;

    std::unique_ptr<juce::DrawableButton> modeSwitch;
    juce::Label minLabel, maxLabel, stepLabel;
    juce::Label t1Label, t2Label, t3Label, dB1Label, dB2Label, dB3Label;
    juce::ComboBox stepTimeBox;
    juce::TextButton storeButton { "Store" };
    juce::Slider frequencySlider;
    float t1 = 1.0f, t2 = 2.0f, t3 = 1.0f, dB1 = -20.0f, dB2 = 0.0f, dB3 = -20.0f;

private:
    void refreshFigures() override;
    void fillStepTimeBox();
    void setRangeLabels (float min, float max, float step);
    void showBurstLabels();

    /** One source's burst curves (a few hundred thousand points each), computed from the ring
        as it stood after one engine block, kept for the frames until the next block. */
    struct ComputedBursts
    {
        const AudioThread* engine = nullptr;
        juce::int64 block = -1;
        int numCurves = 0, latency = 0;
        float parameters[6] {};
        Curves curves;
    };

    void forgetComputedBursts();

    StoredSet storedSets[2];                    // Ramp, Att/Rel
    ComputedBursts computedBursts[3];           // per source; render thread, under the curve lock
    std::atomic<juce::int64> reusedComputations { 0 };
    std::unique_ptr<juce::Drawable> switchOff, switchOn;
    juce::Label* burstLabelList[6];
    analysis::Curve workCurve;                  // render thread, under the curve lock

    /** The engines' levels where the markers were last painted (NaN: no marker). */
    float markersShown[3] { std::nanf (""), std::nanf (""), std::nanf ("") };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicsComponent)
};
