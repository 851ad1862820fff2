#pragma once

#include "views/ParentTabComponent.h"
#include "views/Sweep2DThread.h"
#include "analysis/PlotAxes.h"

#include <functional>
#include <optional>

/**
    The harmonic analysis tab. With "THD" selected it shows the output spectrum of a sine at
    the test frequency with THD and THD+N per source, or (sweep switch on) the THD over a
    stepped frequency sweep; with "IMD" the spectrum of the SMPTE two-tone signal with its
    intermodulation figure, or the fundamental's gain over the stepped sweep; with "2D" the
    time–frequency image of a long sine sweep, built by a worker thread.

    Each of the four curve displays keeps its own stored graphs.
*/
class HarmonicAnalysisComponent : public ParentTabComponent,
                                  public juce::Button::Listener,
                                  public juce::Slider::Listener,
                                  public juce::Label::Listener,
                                  private Sweep2DThread::Owner,
                                  private juce::Timer
{
public:
    HarmonicAnalysisComponent();
    ~HarmonicAnalysisComponent() override;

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
    void labelTextChanged (juce::Label*) override;
    void mouseDown (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    /** The axes the curves are drawn on now. */
    analysis::PlotAxes getCurrentAxes() const;

    /** What one result box shows: its lines (one or two) and whether it has a filled box. */
    struct ResultBox
    {
        juce::StringArray lines;
        bool filled = true;
    };

    /** The result boxes of the live sources, in the order slot 1, slot 2, hardware. A figure
        that could not be measured reads as a dash, or as "not measured (<reason>)" when the
        path gave nothing to measure (see describeUnmeasuredOutput). */
    std::vector<ResultBox> getResultBoxes();

    /** The text a figure shows: the value with its decimals and unit, or a dash. */
    static juce::String formatFigure (const std::optional<double>& value, int decimals, const juce::String& unit);

    /** The font of the result boxes' text. */
    static juce::Font getResultBoxFont();

    /** Where the box of a result box drawn as the index-th one lies for this view's graph
        area: 120 × 40 at (plot right − 128, plot top + 10 + 45 · index), widened to the left
        as far as its longest line needs, so that every figure reads in full. */
    juce::Rectangle<float> getResultBoxArea (const ResultBox& box, int index) const;

    /** The readout's text for a point of this view, on the axes shown now (zoom included),
        "<level> dB/<frequency> Hz"; empty where no readout is shown (outside the plot, over
        the stored graphs' rows, in the 2-D display, without an engine). Message thread. */
    juce::String getReadoutText (juce::Point<float> position) const;

    /** A copy of the 2-D sweep image (invalid before the first one). */
    juce::Image getSweepImage() const;

    /** Called with the new test frequency in Hz when the user moves the frequency slider, so
        that engines made later play the same tone. */
    std::function<void (double)> onTestFrequencyChosen;

    //==============================================================================
    juce::ToggleButton thdToggle, imdToggle, twoDToggle;
    juce::Slider levelSlider, frequencySlider;
    std::unique_ptr<juce::DrawableButton> sweepSwitch, logLinSwitch;
    juce::TextButton storeButton { "Store" };
    juce::Label readout, f1Label, f2Label;
    juce::ComboBox sourceBox;
    std::atomic<int> showGain { 0 };

    /** The worker of the 2-D sweep; its image and the lock around it. */
    std::unique_ptr<Sweep2DThread> sweep2DThread;
    juce::CriticalSection sweep2DLock;
    juce::Image sweep2DImage;

private:
    void timerCallback() override;
    bool showsSweep2D() const override;
    Sweep2DThread::Choice chooseSweep2DSource() override;
    juce::CriticalSection& getSweep2DLock() override     { return sweep2DLock; }
    juce::Image& getSweep2DImage() override              { return sweep2DImage; }
    int currentDisplay() const;
    void paintSpectrumGrid (juce::Graphics&);
    void paintSweepImage (juce::Graphics&);
    void paintResultBoxes (juce::Graphics&);
    void refreshFigures() override;
    void followMouse (juce::Point<float> position, bool overGraph) override;
    void updateReadout();
    void hideGraphInTwoD();

    juce::Point<float> mousePosition;
    bool mouseOverGraph = false;
    StoredSet storedSets[4];
    int shownSet = 0;
    std::unique_ptr<juce::Drawable> switchOff, switchOn;
    analysis::Curve workCurve;      // render thread, under the curve lock

    /** The spectrum curves of an engine's latest block: frames between two blocks (zoom,
        mouse, a repaint) reuse them instead of transforming the block again. Under the
        curve lock. */
    struct CachedSpectrum
    {
        const AudioThread* engine = nullptr;
        juce::int64 block = -1;
        int numCurves = 0;
        Curves curves;
    };

    CachedSpectrum spectrumCache[3];
    int nextCacheEntry = 0;

    /** Each source's result box and what it was computed from (engine, block, signal, test
        bin, whether the block held NaN or infinity, and the second: the engine refreshes its THD figures once a second). Message
        thread: paint runs far more often than blocks arrive. */
    struct CachedBox
    {
        const AudioThread* engine = nullptr;
        juce::int64 block = -1;
        int type = -1, bin = -1;
        juce::uint32 second = 0;
        bool nonFinite = false;
        ResultBox box;
    };

    CachedBox boxCache[3];

    /** The result boxes as last painted and where (message thread). */
    std::vector<ResultBox> shownBoxes;
    juce::Rectangle<int> shownBoxArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmonicAnalysisComponent)
};
