/*
 * Builds measurement engines from stored settings and then takes them through preparation and
 * start. The remaining helpers each write engine fields, some under the engine's result lock or
 * followed by a dependent update.
 */
#include "engine/EngineFactory.h"
#include "engine/Vst2Latency.h"

#include <cmath>

std::shared_ptr<AudioThread> EngineFactory::create (juce::AudioProcessor& processor, float sampleRate, int blockSize,
                                                    const juce::PropertySet* properties, int speed)
{
    auto engine = std::make_shared<AudioThread> (&processor, sampleRate, blockSize, properties);
    const auto settings = EngineSettings::read (properties, sampleRate, blockSize);

    engine->setAttackReleaseParameters (settings.attackReleaseTimes[0], settings.attackReleaseTimes[1],
                                        settings.attackReleaseTimes[2], settings.attackReleaseLevels[0],
                                        settings.attackReleaseLevels[1], settings.attackReleaseLevels[2]);
    // A speed of zero or below means none was given, so the stored pace is used; read has already
    // limited it to 1…4.
    engine->speed = speed > 0 ? speed : settings.speed;
    return engine;
}

void EngineFactory::prepare (AudioThread& engine, bool releaseFirst)
{
    if (auto* processor = engine.processor)
    {
        if (releaseFirst)
            processor->releaseResources();

        processor->prepareToPlay (engine.sampleRate, engine.blockSize);
        Vst2Latency::settle (*processor, engine.subBlockSize);
    }
}

void EngineFactory::prepareAndStart (AudioThread& engine, bool releaseFirst)
{
    prepare (engine, releaseFirst);
    engine.startThread();
}

void EngineFactory::setMidSide (AudioThread& engine, bool midSide)
{
    const juce::ScopedLock sl (engine.resultLock);
    engine.midSide = midSide;
}

void EngineFactory::setSinePeriods (AudioThread& engine, int periods)
{
    engine.numOfSinePeriods = periods;
    // The notch depends on the period count, so it is rebuilt after the field changes.
    engine.updateNotchFilter();
}

void EngineFactory::setLevel (AudioThread& engine, double levelDb)
{
    // Converts dB to a linear factor: −6 dB gives about 0.501, and 0 dB gives 1.
    const double amplitude = std::pow (10.0, levelDb / 20.0);
    engine.harmonicAmplitude = amplitude;
    engine.linearAmplitude = amplitude;
}

void EngineFactory::setMode (AudioThread& engine, int mode, int signalType)
{
    engine.applyAnalysisMode (mode, signalType);
}
