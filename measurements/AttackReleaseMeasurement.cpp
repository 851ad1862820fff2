/*
 * Measures a plug-in's response to three input bursts held in the engine's attack/release ring.
 * begin resets a running count of ring samples written. poll grows that count by the wrapped
 * distance the write position moved since the last poll, and weighs it against one ring length
 * plus latency plus a block. The static helpers and extractResult load burst times and levels from
 * the engine's atomics first, then read the ring under signalLock. extractResult adds each
 * channel's curve and the settled peak of each burst in dB.
 */
#include "measurements/AttackReleaseMeasurement.h"
#include "analysis/DynamicsCurves.h"
#include "engine/AudioThread.h"

#include <cmath>

int AttackReleaseMeasurement::getAnalysisMode() const noexcept   { return AnalysisMode::dynamics; }
int AttackReleaseMeasurement::getSignalType() const noexcept     { return SignalType::bursts; }

void AttackReleaseMeasurement::begin (AudioThread& engine)
{
    Measurement::begin (engine);
    // Both are reset so progress counts only samples written after this start; poll relies on
    // begin having run.
    lastRingPos = 0;
    ringSamplesSeen = 0;
}

double AttackReleaseMeasurement::poll (AudioThread& engine)
{
    Measurement::poll (engine);
    int ringLength = 0, position = 0;

    {
        const juce::ScopedLock sl (engine.signalLock);
        ringLength = engine.attackReleaseBuffer.getNumSamples();
        position = engine.attackReleaseWritePos;
    }

    // An empty ring reports complete at once, which also keeps the modulo below from dividing by
    // zero.
    if (ringLength <= 0)
        return 1.0;

    // Wrapped advance of the write position: lastRingPos 900, position 100, ringLength 1000 give
    // (100 - 900 + 1000) % 1000 = 200 samples. A full lap between polls adds 0.
    ringSamplesSeen += (position - lastRingPos + ringLength) % ringLength;
    lastRingPos = position;

    // A whole cycle, plus the latency by which its start is read shifted, plus one block
    // in hand.
    const int latency = engine.processor != nullptr ? engine.processor->getLatencySamples() : 0;
    // For example, a ring of 96000 samples, latency 64 and block size 512 need 96576 samples
    // before poll returns 1.
    const double needed = ringLength + latency + engine.blockSize;
    return juce::jmin (1.0, (double) ringSamplesSeen / needed);
}

int AttackReleaseMeasurement::getNumPoints (AudioThread& engine)
{
    // The atomics are loaded before signalLock is taken; only the ring's size is read under the
    // lock.
    const float t1 = engine.attackReleaseTimes[0].load(), t2 = engine.attackReleaseTimes[1].load(),
                t3 = engine.attackReleaseTimes[2].load();
    const juce::ScopedLock sl (engine.signalLock);
    return analysis::DynamicsCurves::getNumAttackReleasePoints (engine.attackReleaseBuffer.getNumSamples(),
                                                               engine.preRollSeconds, t1, t2, t3);
}

void AttackReleaseMeasurement::computeCurve (AudioThread& engine, int channel, int latency, analysis::Curve& curve)
{
    float times[3], levels[3];

    for (int i = 0; i < 3; ++i)
    {
        times[i] = engine.attackReleaseTimes[i].load();
        levels[i] = engine.attackReleaseLevels[i].load();
    }

    const auto axes = analysis::DynamicsCurves::attackReleaseAxes (times[0], times[1], times[2], levels[1]);
    const juce::ScopedLock sl (engine.signalLock);
    const auto& ring = engine.attackReleaseBuffer;

    // A channel the ring lacks clears the curve instead of reading out of range.
    if (channel >= ring.getNumChannels())
    {
        curve.clear();
        return;
    }

    const int ringLength = ring.getNumSamples();
    const int points = analysis::DynamicsCurves::getNumAttackReleasePoints (ringLength, engine.preRollSeconds,
                                                                            times[0], times[1], times[2]);
    analysis::DynamicsCurves::computeAttackRelease (ring.getReadPointer (channel), ringLength, latency,
                                                   engine.preRollSeconds, engine.sampleRate, points, axes, curve);
}

MeasurementResult AttackReleaseMeasurement::extractResult (const Path& path, const analysis::PerformanceRange&)
{
    MeasurementResult result;
    auto& engine = path.engine;
    const float sampleRate = engine.sampleRate;
    const int latency = path.latency;
    float times[3], levels[3];

    for (int i = 0; i < 3; ++i)
    {
        times[i] = engine.attackReleaseTimes[i].load();
        levels[i] = engine.attackReleaseLevels[i].load();
    }

    const juce::ScopedLock sl (engine.signalLock);
    const auto& ring = engine.attackReleaseBuffer;
    const int ringLength = ring.getNumSamples();
    const int points = analysis::DynamicsCurves::getNumAttackReleasePoints (ringLength, engine.preRollSeconds,
                                                                            times[0], times[1], times[2]);
    const auto axes = analysis::DynamicsCurves::attackReleaseAxes (times[0], times[1], times[2], levels[1]);
    result.figures->setProperty ("burstSeconds", juce::Array<juce::var> { times[0], times[1], times[2] });
    result.figures->setProperty ("burstInputDb", juce::Array<juce::var> { levels[0], levels[1], levels[2] });

    // Stops at whichever is fewer, the path's channels or the ring's, so a mono ring yields one
    // channel object and one curve.
    for (int channel = 0; channel < path.numChannels && channel < ring.getNumChannels(); ++channel)
    {
        analysis::Curve curve;
        analysis::DynamicsCurves::computeAttackRelease (ring.getReadPointer (channel), ringLength, latency,
                                                       engine.preRollSeconds, sampleRate, points, axes, curve);

        // Peak output of the second half of each burst, when the plug-in has settled.
        juce::Array<juce::var> peaks;
        juce::StringArray silentBursts;
        // Bursts start at the pre-roll's end and follow one another; burstStart accumulates their
        // lengths.
        const int start = (int) (engine.preRollSeconds * sampleRate);
        int burstStart = 0;

        for (int b = 0; b < 3; ++b)
        {
            // At 48 kHz, burst times 0.1, 0.5 and 0.2 s give lengths 4800, 24000 and 9600, so the
            // settled halves are scanned from 2400, 16800 and 33600.
            const int length = (int) (times[b] * sampleRate);
            double peak = 0.0;

            for (int i = burstStart + length / 2; i < burstStart + length; ++i)
                peak = juce::jmax (peak, std::abs (ring.getSample (channel, (latency + start + i) % juce::jmax (1, ringLength))));

            // A peak of 0.5 gives about -6.02 dB; a zero peak gives null, since its log is minus
            // infinity.
            peaks.add (peak > 0.0 ? juce::var (20.0 * std::log10 (peak)) : juce::var());

            // Burst numbers in the reason are 1-based.
            if (! (peak > 0.0))
                silentBursts.add (juce::String (b + 1));

            burstStart += length;
        }

        auto* channelObject = new juce::DynamicObject();
        channelObject->setProperty ("burstOutputPeakDb", peaks);

        // The array's nulls share one reason beside it.
        if (! silentBursts.isEmpty())
            channelObject->setProperty ("burstOutputPeakDbReason", "the channel's output is silent in the second half of burst "
                                                                   + silentBursts.joinIntoString (", "));
        result.channels.add (juce::var (channelObject));
        convertToAxis (curve, axes);
        result.curves.push_back (std::move (curve));
    }

    return result;
}
