/*
 * Holds the burst durations and levels in atomics, limited on entry, plus a one-cycle ring of
 * output. generate writes the pre-roll and the three bursts against a clock the caller carries
 * between blocks, wrapping it at the cycle's end. writeRing then lays each processed block into
 * the ring from writePos, and resizeRing sets the ring's length from the cycle and starts it over.
 */
#include "engine/AttackReleaseBursts.h"
#include "engine/TestSignalGenerator.h"
#include "analysis/DynamicsCurves.h"

#include <algorithm>
#include <cmath>

namespace
{
    /** Copies a block into a ring from pos on, wrapping as often as needed. Returns the new
        write position. */
    int writeIntoRing (double* ring, int ringLength, int pos, const double* source, int numSamples) noexcept
    {
        int done = 0;

        while (done < numSamples)
        {
            // Copies at most up to the ring's end, then wraps. With ringLength 10, pos 8 and 5
            // samples, 2 go to 8–9 and 3 to 0–2, and 3 is returned; a block longer than the ring
            // wraps more than once.
            const int m = juce::jmin (numSamples - done, ringLength - pos);
            std::copy (source + done, source + done + m, ring + pos);
            done += m;
            pos += m;

            if (pos == ringLength)
                pos = 0;
        }

        return pos;
    }
}

AttackReleaseBursts::AttackReleaseBursts() noexcept
{
    setParameters ({ 1.0f, 2.0f, 1.0f }, { -20.0f, 0.0f, -20.0f });
}

void AttackReleaseBursts::setParameters (const float (&durations)[3], const float (&levelsDb)[3]) noexcept
{
    // limitBursts works on these copies, since the caller's arrays are const.
    float limitedTimes[] = { durations[0], durations[1], durations[2] };
    float limitedLevels[] = { levelsDb[0], levelsDb[1], levelsDb[2] };
    analysis::DynamicsCurves::limitBursts (limitedTimes, limitedLevels);

    for (int i = 0; i < 3; ++i)
    {
        times[i] = limitedTimes[i];
        levels[i] = limitedLevels[i];
    }
}

float AttackReleaseBursts::getCycleSeconds() const noexcept
{
    return times[0].load() + preRollSeconds + times[1].load() + times[2].load();
}

void AttackReleaseBursts::resizeRing (int numChannels, double sampleDuration)
{
    // The ring holds one cycle, truncated to whole samples: the default 2 + 1 + 2 + 1 = 6 s at 48
    // kHz gives 288000. The jmax keeps at least one sample, which writeRing needs.
    ring.setSize (numChannels, juce::jmax (1, (int) (getCycleSeconds() / sampleDuration)));
    ring.clear();
    writePos = 0;
}

void AttackReleaseBursts::generate (juce::AudioBuffer<double>& buffer, int numChannels, int periods, int& clockSamples,
                                    double& clockSeconds, double sampleDuration) const noexcept
{
    const float t1 = times[0].load(), t2 = times[1].load(), t3 = times[2].load();
    // Each end is cumulative: the defaults give ends at 3, 5 and 6 s.
    const float end1 = t1 + preRollSeconds;
    const float end2 = t2 + t1 + preRollSeconds;
    const float end3 = t3 + t2 + t1 + preRollSeconds;
    // Levels in dB become linear gains: −20 dB gives 0.1 and 0 dB gives 1.
    const double a1 = std::pow (10.0, levels[0].load() * 0.05);
    const double a2 = std::pow (10.0, levels[1].load() * 0.05);
    const double a3 = std::pow (10.0, levels[2].load() * 0.05);
    const double inverseN = 1.0 / buffer.getNumSamples();

    int k = clockSamples;
    double t = clockSeconds;

    TestSignalGenerator::writeSamples (buffer, numChannels, [&] (int n)
    {
        // A sample's level follows the clock before it advances, so at t = 3.0 the second burst's
        // level applies.
        const double amplitude = t < preRollSeconds ? 0.0
                               : t < end1          ? a1
                               : t < end2          ? a2
                               : t < end3          ? a3
                                                   : 0.0;
        const double value = amplitude * TestSignalGenerator::sineSample (periods, n, inverseN);

        ++k;
        // t is recomputed from the sample count rather than summed, so rounding does not pile up
        // over a cycle.
        t = k * sampleDuration;

        // Past the last burst the clock goes back to 0, so the next sample falls in the pre-roll
        // silence.
        if (t >= end3)
        {
            t = 0.0;
            k = 0;
        }

        return value;
    });

    clockSamples = k;
    clockSeconds = t;
}

void AttackReleaseBursts::writeRing (const double* left, const double* right, int numSamples) noexcept
{
    const int ringLength = ring.getNumSamples();
    const int ringChannels = ring.getNumChannels();

    if (ringLength <= 0 || ringChannels == 0)
        return;

    int newPos = writeIntoRing (ring.getWritePointer (0), ringLength, writePos, left, numSamples);

    // Every channel starts at the same writePos and writes the same count, so each returns the
    // same position.
    for (int ch = 1; ch < ringChannels; ++ch)
        newPos = writeIntoRing (ring.getWritePointer (ch), ringLength, writePos, right, numSamples);

    writePos = newPos;
}
