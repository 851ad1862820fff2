// What running a plug-in in a separate process costs. The plug-in is the reference LADSPA
// pass-through ("thru"), run by the engine in this process and through the child-process proxy:
//   passthrough_realtime_factor_in_process / _separate_process
//                      seconds of audio per second of wall time of the engine loop at speed 4,
//                      16384-sample blocks at 44100 Hz (whole blocks counted over a few
//                      seconds; the best of three runs)
//   round_trip_us_in_process / _separate_process
//                      one processBlock call of 1024 stereo samples as the engine makes it,
//                      median of many calls (the separate-process figure is the hand-over to
//                      the child, its processing and the way back)
#include "engine/AudioThread.h"
#include "engine/EngineFactory.h"
#include "engine/PluginInstantiation.h"
#include "plugins/ChildProcessPlugin.h"
#include "ReferencePluginPaths.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
    constexpr float sampleRate = 44100.0f;
    constexpr int blockSize = 16384;
    constexpr int callSize = 1024;

    juce::PluginDescription thru()
    {
        juce::PluginDescription d;
        d.pluginFormatName = "LADSPA";
        d.fileOrIdentifier = KLANQUIST_REFERENCE_LADSPA_FILE;
        d.uniqueId = 0;
        d.name = "Klanquist Reference Thru";
        return d;
    }

    double realTimeFactor (juce::AudioProcessor& processor, double seconds)
    {
        double best = 0.0;

        for (int run = 0; run < 3; ++run)
        {
            auto engine = EngineFactory::create (processor, sampleRate, blockSize, nullptr, 4);
            engine->setAttackReleaseParameters (1.0f, 2.0f, 1.0f, -20.0f, 0.0f, -20.0f);
            EngineFactory::prepareAndStart (*engine);

            // Past start-up, then whole blocks over the measuring time.
            while (engine->blocksProcessed.load() < 2)
                juce::Thread::sleep (1);

            const auto firstBlocks = engine->blocksProcessed.load();
            const auto start = std::chrono::steady_clock::now();
            juce::Thread::sleep ((int) (seconds * 1000.0));
            const auto blocks = engine->blocksProcessed.load() - firstBlocks;
            const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
            engine->stopThread (5000);

            best = std::max (best, (double) blocks * blockSize / sampleRate / wall.count());
        }

        return best;
    }

    double roundTripMicroseconds (juce::AudioProcessor& processor)
    {
        processor.prepareToPlay (sampleRate, blockSize);
        juce::AudioBuffer<float> buffer (2, callSize);
        buffer.clear();
        juce::MidiBuffer midi;
        std::vector<double> times;

        for (int i = 0; i < 20000; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            processor.processBlock (buffer, midi);
            const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
            times.push_back (took.count());
        }

        std::nth_element (times.begin(), times.begin() + (long) times.size() / 2, times.end());
        return times[times.size() / 2];
    }
}

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::LADSPAPluginFormat format;
    PluginInstantiation::Failure failure;
    auto here = PluginInstantiation::create (format, thru(), sampleRate, blockSize, failure);

    ChildProcessPlugin::Options options;
    options.workerExecutable = juce::File (KLANQUIST_WORKER_PATH);
    auto child = ChildProcessPlugin::create (thru(), sampleRate, blockSize, options, failure);

    if (here == nullptr || child == nullptr)
    {
        std::fprintf (stderr, "could not load the pass-through: %s\n", failure.describe().toRawUTF8());
        return 1;
    }

    std::printf ("figure round_trip_us_in_process %.2f us\n", roundTripMicroseconds (*here));
    std::printf ("figure round_trip_us_separate_process %.2f us\n", roundTripMicroseconds (*child));
    std::printf ("figure passthrough_realtime_factor_in_process %.1f x\n", realTimeFactor (*here, 3.0));
    std::printf ("figure passthrough_realtime_factor_separate_process %.1f x\n", realTimeFactor (*child, 3.0));
    return child->hasFailed() ? 1 : 0;
}
