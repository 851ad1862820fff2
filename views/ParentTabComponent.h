#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <memory>
#include <vector>

class AudioThread;

/**
    Base of the six analysis views: the graph area, the references to the three measurement
    engines (slot 1, slot 2, hardware path) and the operations through which the main window,
    the renderer and the exporter talk to any view.

    Curves are handed out in normalised coordinates: x and y run from −1 (left / bottom edge of
    the graph area) to +1 (right / top edge).
*/
class ParentTabComponent : public juce::Component
{
public:
    using Curve = std::vector<juce::Point<float>>;
    using Curves = std::vector<Curve>;

    ParentTabComponent();
    ~ParentTabComponent() override;

    //==============================================================================
    /** Hand the view an engine (or an empty pointer when the path goes away). The view keeps a
        weak reference and copies the engine's block size and sample rate. */
    virtual void setFirstSlotThread (std::shared_ptr<AudioThread> thread);
    virtual void setSecondSlotThread (std::shared_ptr<AudioThread> thread);
    virtual void setHardwareThread (std::shared_ptr<AudioThread> thread);

    /** Loads the view's controls from the first live engine (after a tab change). */
    virtual void updateControlsFromThread() {}

    /** Number of points per curve for that engine (0 for none). */
    virtual int getNumPoints (AudioThread* thread) = 0;

    /** Fills currentCurves with the engine's curves in normalised coordinates and returns them;
        numCurves receives how many there are (−1 without processor, 0 for none). */
    virtual Curves& calculateCurves (int& numCurves, AudioThread* thread) = 0;

    /** Converts a normalised point in place into this view's axis units. */
    virtual void toAxisValues (float& x, float& y) = 0;

    /** Re-applies the process-wide colour scheme to the view's own controls. */
    virtual void applyColourScheme() = 0;

    /** Gives every existing engine this view's analysis mode and signal type. */
    void applyModeToThreads();

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The plot rectangle for a view of this size at the current UI scale. */
    static juce::Rectangle<int> graphAreaFor (int width, int height, float scale);

    //==============================================================================
    std::weak_ptr<AudioThread> firstSlotThread, secondSlotThread, hardwareThread;
    int blockSize = 1024;
    float sampleRate = 44100.0f;

    juce::Rectangle<int> graphArea;
    juce::Rectangle<float> selection;
    juce::AffineTransform zoomTransform;

    std::atomic<int> analysisMode { 0 }, signalType { 0 };

    Curves storedCurves, currentCurves;
    juce::CriticalSection curveLock, paintLock;

    bool active = true;
    bool showDifference = false;
    bool showFirstSlot = true, showSecondSlot = true, showHardware = true;

protected:
    /** True while at least one engine is alive. */
    bool hasLiveThread() const;

private:
    void takeThread (std::weak_ptr<AudioThread>& member, std::shared_ptr<AudioThread> thread);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParentTabComponent)
};
