#pragma once

#include <juce_graphics/juce_graphics.h>
#include <limits>
#include <vector>

/**
    What an OpenGLGraph asks of the view that owns it: the live curves of each source (0 slot 1,
    1 slot 2, 2 hardware path), the stored curves and their colours, where the plot lies and
    how it is zoomed, and which curves are to be shown.

    Curves are in normalised coordinates: x and y run from −1 (left / bottom edge of the graph
    area) to +1 (right / top edge).
*/
class CurveSource
{
public:
    using Curve = std::vector<juce::Point<float>>;
    using Curves = std::vector<Curve>;

    virtual ~CurveSource() = default;

    /** True while the source has a live engine. */
    virtual bool hasLiveSource (int source) const = 0;

    /** Computes the source's live curves and returns them (null when the source has no engine);
        numCurves receives how many of them are valid. Call with curveComputationLock held and
        keep holding it until the result is copied. */
    virtual const Curves* computeCurvesOf (int source, int& numCurves) = 0;

    /** The stored curves; read them with getCurveLock() held. */
    virtual const Curves& getStoredCurves() const = 0;

    /** A mark drawn over the curves: a filled triangle 9 pixels wide and 8 high pointing down
        at a point of the plot, its tip 2 pixels above it. The point is in normalised
        coordinates like the curves'; a mark on the difference of slot 1 and slot 2 also gives
        slot 2's height, and goes where the difference curve puts the point. */
    struct PeakMark
    {
        juce::Point<float> point;
        float subtrahendY = std::numeric_limits<float>::quiet_NaN();
        juce::Colour colour;
    };

    /** The marks drawn over the curves, in drawing order (none unless the owner has some);
        read them with getCurveLock() held. */
    virtual const std::vector<PeakMark>& getPeakMarks() const
    {
        static const std::vector<PeakMark> none;
        return none;
    }

    /** Colour of stored curve `index` (transparent when it has none); under getCurveLock(). */
    virtual juce::Colour getStoredCurveColour (int index) const = 0;

    /** Guards the stored curves and their colours. */
    virtual juce::CriticalSection& getCurveLock() = 0;

    /** The plot rectangle in the owner's pixels, and the zoom applied inside it. */
    virtual juce::Rectangle<int> getGraphArea() const = 0;
    virtual juce::AffineTransform getZoomTransform() const = 0;

    /** The rubber band of a zoom drag, in the owner's pixels (empty when none). */
    virtual juce::Rectangle<float> getSelection() const = 0;

    /** The owner's analysis mode (see analysis/AnalysisMode.h): it picks the curve colours. */
    virtual int getAnalysisMode() const = 0;

    /** Whether a source's curves are drawn, and whether slot 1 minus slot 2 is drawn instead. */
    virtual bool isSourceShown (int source) const = 0;
    virtual bool isShowingDifference() const = 0;

    /** A value that changes whenever the curves may look different without anyone saying so:
        an engine published a block, a capture, a performance series or a 2-D sweep (its
        counters moved), an engine came or went, or a shown/hidden or difference option, the
        analysis mode, the signal type or a curve colour changed. The graph compares it at
        every tick of its frame pacer, on the message thread, and draws a frame only when it
        moved. */
    virtual juce::uint64 getContentStamp() const = 0;

    /** Called at every tick of the graph's frame pacer (message thread), before the stamp is
        read: the owner may look at the engines for what it paints itself (figures, messages)
        on the same wake-up instead of a clock of its own. */
    virtual void lookForChanges() {}
};
