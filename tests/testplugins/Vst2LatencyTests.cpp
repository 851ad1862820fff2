// A VST2 plug-in's latency as the host reports it: a plug-in that learns its latency only once
// it runs announces it with audioMasterIOChanged (tests/testplugins/Vst2LatencyFixture.cpp).
#include "engine/EngineFactory.h"
#include "engine/PluginInstantiation.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr int fixtureLatency = 480;

std::unique_ptr<juce::AudioPluginInstance> createFixture (juce::VSTPluginFormat& format,
                                                          const char* file = KLANQUIST_VST2_LATENCY_FIXTURE)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, file);

    if (types.isEmpty())
        return nullptr;

    PluginInstantiation::Failure failure;
    return PluginInstantiation::create (format, *types[0], sampleRate, blockSize, failure);
}
} // namespace

TEST (Vst2Latency, LatencyAnnouncedWhileProcessingReachesTheHost)
{
    juce::VSTPluginFormat format;
    auto instance = createFixture (format);
    ASSERT_NE (instance, nullptr) << KLANQUIST_VST2_LATENCY_FIXTURE;
    ASSERT_EQ (instance->getTotalNumInputChannels(), 2);

    instance->prepareToPlay (sampleRate, blockSize);
    EXPECT_EQ (instance->getLatencySamples(), 0) << "the fixture announces its latency only in its first block";

    // The announcement arrives with the first block, whose impulse comes out fixtureLatency
    // samples later (within the same block).
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    instance->processBlock (buffer, midi);

    EXPECT_EQ (instance->getLatencySamples(), fixtureLatency);
    EXPECT_EQ (buffer.getSample (0, fixtureLatency), 1.0f);
    EXPECT_EQ (buffer.getSample (0, 0), 0.0f);

    instance->releaseResources();
}

// Whether the plug-in tells the host or only fills initialDelay once it runs, the engine's
// preparation hands the measurement the real latency, before the first measured block.
TEST (Vst2Latency, EnginePreparationTakesTheLatencyThePlugInSetsOnceRunning)
{
    for (const char* file : { KLANQUIST_VST2_LATENCY_FIXTURE, KLANQUIST_VST2_SILENT_LATENCY_FIXTURE })
    {
        SCOPED_TRACE (file);
        juce::VSTPluginFormat format;
        auto instance = createFixture (format, file);
        ASSERT_NE (instance, nullptr);

        auto engine = EngineFactory::create (*instance, (float) sampleRate, 16384);
        EngineFactory::prepare (*engine);
        EXPECT_EQ (instance->getLatencySamples(), fixtureLatency);

        engine.reset();
        instance->releaseResources();
    }
}
