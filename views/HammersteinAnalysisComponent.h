#pragma once

#include "views/ParentTabComponent.h"
#include "analysis/CurvePoint.h"
#include "analysis/HammersteinModel.h"
#include "analysis/HammersteinSpectra.h"

#include <memory>
#include <vector>

/**
    The Hammerstein tab: the branch filters G(1) … G(K) of a polynomial model of each live
    path's nonlinearity, identified from the engine's exponential sweep, with a legend and a
    mouse readout. K is chosen with the order selector (2 … 7).

    Once a second the timer looks at every live engine and, only when the engine has
    published a new capture since the last look, copies it, checks that the engine did not
    start rewriting it meanwhile, and analyses the copy. The spectra live in one record per
    engine, tied to that engine's lifetime (a weak reference, not its address), and the
    record goes with the engine. The curves are solved from the spectra per frame.
*/
class HammersteinAnalysisComponent : public ParentTabComponent,
                                     public juce::Button::Listener,
                                     private juce::Timer
{
public:
    HammersteinAnalysisComponent();
    ~HammersteinAnalysisComponent() override;

    //==============================================================================
    void engineChanged (const std::shared_ptr<AudioThread>& thread) override;

    int getNumPoints (AudioThread* thread) override;
    Curves& calculateCurves (int& numCurves, AudioThread* thread) override;
    void toAxisValues (float& x, float& y) override;
    void applyColourScheme() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void buttonClicked (juce::Button*) override;

    //==============================================================================
    /** The analysis timer, stopped while the main window replaces an engine. */
    void startAnalysisTimer()       { startTimer (analysisPeriodMs); }
    void stopAnalysisTimer()        { stopTimer(); }

    /** One timer tick now: takes the order from the selector, drops the records of engines
        that are gone, and analyses every live engine that published a new capture. Returns
        how many engines were analysed. */
    int analyseNow();

    /** Records of spectra held (one per engine analysed and still alive). */
    int getNumModels() const;

    /** Analyses completed since construction (any engine). */
    int getNumAnalyses() const noexcept      { return analysesDone; }

    /** The order in force (changed by the timer from the selector). */
    int getOrder() const;

    juce::ComboBox orderSelector;
    juce::Label readout;
    juce::TextButton storeButton { "Store" };

    static constexpr int analysisPeriodMs = 1000;

private:
    /** What is kept of one engine: the spectra of its last analysed capture. */
    struct EngineModel
    {
        std::weak_ptr<AudioThread> engine;      // keeps the identity: never reused while held
        const AudioThread* address = nullptr;   // compared only while `engine` is alive
        analysis::HammersteinSpectra spectra;
        juce::int64 analysedCapture = -1;       // the engine's capture count when copied
    };

    void timerCallback() override;
    void refreshFigures() override;
    void dropModelsOfGoneEngines();
    bool analyse (const std::shared_ptr<AudioThread>& engine);
    EngineModel* findModel (const AudioThread* engine);
    void postReadout();
    void paintLegend (juce::Graphics&);

    mutable juce::CriticalSection modelLock;
    std::vector<std::unique_ptr<EngineModel>> models;  // under modelLock
    int order = 6;                                      // under modelLock

    // Message thread only.
    analysis::HammersteinModel model;
    analysis::HammersteinSpectra workSpectra;
    std::vector<double> captureCopy;
    int analysesDone = 0;

    // Render thread, under the curve lock.
    std::vector<analysis::Curve> branchCurves;

    float mouseX = 0.0f, mouseY = 0.0f;
    float readoutLevel = 0.0f, readoutFrequency = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HammersteinAnalysisComponent)
};
