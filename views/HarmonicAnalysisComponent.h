#pragma once

#include "views/ParentTabComponent.h"
#include "views/AliasingReadings.h"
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

    "Aliasing" (single frequency) is the THD display with the tone on an odd number of periods
    per block: each harmonic below Nyquist is marked in its curve's colour and each harmonic
    folded back from above Nyquist in the alias colour, the mouse over a mark names it, and
    each result box adds the source's aliasing ratio. It shares the THD display's stored graphs.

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
        path gave nothing to measure (see describeUnmeasuredOutput). A THD whose harmonics
        below Nyquist all lie within 10 dB of the floor reads "none above floor <floor> dB";
        the "Aliasing" display adds a line "Aliasing (<source>): <ratio> dB", or the same
        "none above floor" when no folded harmonic stands 10 dB above it. */
    std::vector<ResultBox> getResultBoxes();

    /** True while the "Aliasing" display is on. */
    bool showsAliasing() const;

    /** The colour of the marks of folded harmonics (the palette's orange: apart from every
        curve colour and every scheme's background). */
    static juce::Colour getAliasColour();

    /** A mark on the spectrum: a triangle pointing down at its peak, 9 pixels wide and 8
        high, its tip 2 pixels above the peak's top, drawn by the graph over the curves. */
    struct PlacedMark
    {
        PeakMark mark;                  // as the graph draws it (normalised coordinates)
        juce::Point<float> peak;        // the peak's top in view pixels, zoom included
        juce::String text;
        bool folded = false;

        /** The triangle in view pixels. */
        juce::Path getShape() const;
    };

    /** The marks the "Aliasing" display shows now for the shown sources (none in the other
        displays), harmonics first: at each source's peaks, or with the difference shown at
        the difference curve's points of slot 1's and slot 2's peaks. Message thread. */
    std::vector<PlacedMark> getMarks();

    const std::vector<PeakMark>& getPeakMarks() const override    { return peakMarks; }

    /** The text a figure shows: the value with its decimals and unit, or a dash. */
    static juce::String formatFigure (const std::optional<double>& value, int decimals, const juce::String& unit);

    /** The font of the result boxes' text. */
    static juce::Font getResultBoxFont();

    /** Where the box of a result box drawn as the index-th one lies for this view's graph
        area: 120 wide and 20 per line but at least 40 high, at plot right − 8 and plot top +
        10 + (height + 5) · index (the boxes of one display have the same number of lines),
        widened to the left as far as its longest line needs, so that every figure reads in
        full. */
    juce::Rectangle<float> getResultBoxArea (const ResultBox& box, int index) const;

    /** The readout's text for a point of this view, on the axes shown now (zoom included),
        "<level> dB/<frequency> Hz", or over a mark of the "Aliasing" display the text that
        names it (several marks there: their texts joined by "; "); empty where no readout is
        shown (outside the plot, over the stored graphs' rows, in the 2-D display, without an
        engine). Message thread. */
    juce::String getReadoutText (juce::Point<float> position) const;

    /** A copy of the 2-D sweep image (invalid before the first one). */
    juce::Image getSweepImage() const;

    /** Called with the new test frequency in Hz when the user moves the frequency slider, so
        that engines made later play the same tone. */
    std::function<void (double)> onTestFrequencyChosen;

    //==============================================================================
    juce::ToggleButton thdToggle, imdToggle, twoDToggle, aliasingToggle;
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
    void chooseTestFrequency (double chosen);
    void putEnginesOnOddPeriods();
    void updateMarks();
    juce::Point<float> pixelOf (const PeakMark&) const;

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
        bin, whether the block held NaN or infinity, whether the aliasing line is shown, and the second: the engine refreshes its THD figures once a second). Message
        thread: paint runs far more often than blocks arrive. */
    struct CachedBox
    {
        const AudioThread* engine = nullptr;
        juce::int64 block = -1;
        int type = -1, bin = -1;
        juce::uint32 second = 0;
        bool nonFinite = false;
        bool aliasing = false;
        ResultBox box;
    };

    CachedBox boxCache[3];

    /** Each source's aliasing measure of its latest block: the THD's floor rule, the
        "Aliasing" display's figures and marks (message thread, measured once a block). */
    AliasingReadings readings[3];

    /** The marks as last handed to the graph (message thread): what the mouse is over. */
    std::vector<PlacedMark> shownMarks;

    /** The same for the graph (under curveLock): written by the message thread when they
        change, read by the frames. */
    std::vector<PeakMark> peakMarks;

    /** The result boxes as last painted and where (message thread). */
    std::vector<ResultBox> shownBoxes;
    juce::Rectangle<int> shownBoxArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmonicAnalysisComponent)
};
