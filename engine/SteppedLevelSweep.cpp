/*
 * Drives the stepped-level sine. setRange() fixes the ramp and its step count, and restart() puts
 * the level at the bottom. Each block, the engine takes getAmplitude() for the tone and asks
 * holdOneBlock() whether to measure; on a measured block it calls measureOutput(),
 * storeMeasuredLevels() and advanceLevel(), in that order. DynamicResponseRamp does the ramp
 * arithmetic (step count, slot of a level, next level); this class keeps the atomics read
 * elsewhere and the two result vectors, indexed by slot.
 */
#include "engine/SteppedLevelSweep.h"
#include "engine/DynamicResponseRamp.h"

#include <cmath>
#include <limits>

void SteppedLevelSweep::setRange (float newMin, float newMax, float newStep) noexcept
{
    min = newMin;
    max = newMax;
    step = newStep;
    steps = DynamicResponseRamp::stepCount (newMin, newMax, newStep);
}

void SteppedLevelSweep::fillWithInputLevels()
{
    responseLeft.resize ((size_t) steps.load());

    // Example: min −100 and step 1 give −100, −99, … in slots 0, 1, …; the right vector is a copy
    // of the left.
    for (size_t i = 0; i < responseLeft.size(); ++i)
        responseLeft[i] = min.load() + step.load() * (float) i;

    responseRight = responseLeft;
}

void SteppedLevelSweep::resizeResults()
{
    responseLeft.resize ((size_t) steps.load(), 0.0f);
    responseRight.resize ((size_t) steps.load(), 0.0f);
}

void SteppedLevelSweep::restart() noexcept
{
    level = min.load();
    outputLevelLeft = min.load();
    outputLevelRight = min.load();
}

float SteppedLevelSweep::getAmplitude() const noexcept
{
    const float playing = level.load();
    // Levels below min give silence rather than a tiny amplitude; 0 dB gives 1, −20 dB gives 0.1.
    return playing >= min.load() ? std::pow (10.0f, playing * 0.05f) : 0.0f;
}

bool SteppedLevelSweep::holdOneBlock() noexcept
{
    // With holdLength 4, the first four calls return false and the fifth returns true, so the
    // fifth block at a level is the one measured.
    if (holdCounter < holdLength.load())
    {
        ++holdCounter;
        return false;
    }

    holdCounter = 0;
    return true;
}

void SteppedLevelSweep::measureOutput (const double* left, const double* right, int numSamples, bool measureRight,
                                       bool undefined) noexcept
{
    double peakLeft = 0.0, peakRight = 0.0;

    for (int i = 0; i < numSamples; ++i)
        peakLeft = juce::jmax (peakLeft, left[i]);

    if (measureRight)
        for (int i = 0; i < numSamples; ++i)
            peakRight = juce::jmax (peakRight, right[i]);

    // The peak of a block holding NaN or infinity is no level.
    const auto toLevel = [undefined] (double peak)
    {
        return undefined ? std::numeric_limits<float>::quiet_NaN()
                         : peak > 0.0 ? (float) (20.0 * std::log10 (peak)) : -300.0f;
    };

    outputLevelLeft = toLevel (peakLeft);
    outputLevelRight = toLevel (peakRight);
}

void SteppedLevelSweep::storeMeasuredLevels() noexcept
{
    const int slot = DynamicResponseRamp::slotForLevel (level.load(), min.load(), step.load(), (int) responseLeft.size());

    // slotForLevel() returns −1 or a slot past the end for a level outside the range, and those
    // store nothing.
    if (slot >= 0 && slot < (int) responseRight.size())
    {
        responseLeft[(size_t) slot] = outputLevelLeft.load();
        responseRight[(size_t) slot] = outputLevelRight.load();
    }
}

void SteppedLevelSweep::advanceLevel() noexcept
{
    level = DynamicResponseRamp::nextLevel (level.load(), min.load(), max.load(), step.load());
}
