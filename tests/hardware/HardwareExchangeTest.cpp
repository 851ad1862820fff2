// The exchange between the engine and the device callback, with a device of known round trip
// driven from a thread of the test: what comes back is the played stream, shifted by exactly
// the lead and the round trip, also after the engine stalled long enough to starve the device.
#include <gtest/gtest.h>
#include "engine/HardwareCallbackProcessor.h"

#include <atomic>
#include <thread>

namespace
{
    /** A device whose input is its own output delayed by a fixed number of samples. */
    class DelayingDevice
    {
    public:
        DelayingDevice (HardwareCallbackProcessor& p, int delaySamples, int bufferSize)
            : processor (p), delay ((size_t) delaySamples, 0.0f), period (bufferSize)
        {
            thread = std::thread ([this] { run(); });
        }

        ~DelayingDevice()
        {
            running = false;
            thread.join();
        }

    private:
        void run()
        {
            std::vector<float> outL ((size_t) period), outR ((size_t) period), inL ((size_t) period), inR ((size_t) period);
            float* outputs[] { outL.data(), outR.data() };
            const float* inputs[] { inL.data(), inR.data() };
            size_t pos = 0;

            while (running.load())
            {
                // Input of this period: what was played delay samples ago (the line holds it).
                for (int i = 0; i < period; ++i)
                {
                    inL[(size_t) i] = delay[(pos + (size_t) i) % delay.size()];
                    inR[(size_t) i] = -inL[(size_t) i];
                }

                processor.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, period, {});

                for (int i = 0; i < period; ++i)
                    delay[(pos + (size_t) i) % delay.size()] = outL[(size_t) i];

                pos = (pos + (size_t) period) % delay.size();

                // The device's clock: a period every millisecond, faster than real time.
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        }

        HardwareCallbackProcessor& processor;
        std::vector<float> delay;
        int period;
        std::atomic<bool> running { true };
        std::thread thread;
    };
}

TEST (HardwareExchange, ReturnedStreamStaysInStepThroughDeviceUnderruns)
{
    struct Case { int roundTrip, devicePeriod; };

    for (auto c : { Case { 300, 256 }, Case { 1024, 1024 }, Case { 77, 64 } })
    {
        SCOPED_TRACE ("round trip " + std::to_string (c.roundTrip) + ", period " + std::to_string (c.devicePeriod));

        HardwareCallbackProcessor processor;
        processor.setRateAndBufferSizeDetails (44100.0, 16384);
        processor.prepareToPlay (44100.0, 16384);
        processor.stopped = false;
        processor.audioDeviceAboutToStart (nullptr);

        DelayingDevice device (processor, c.roundTrip, c.devicePeriod);
        const int shift = HardwareCallbackProcessor::getExchangeLead() + c.roundTrip;

        juce::AudioBuffer<float> buffer (2, 1024);
        juce::MidiBuffer midi;
        int position = 0, inStep = 0, inStepAfterStall = 0, wrong = 0;
        bool stalled = false;

        for (int block = 0; block < 120; ++block)
        {
            // The played stream is a ramp: sample n holds n + 1, exact in float.
            for (int i = 0; i < 1024; ++i)
            {
                buffer.setSample (0, i, (float) (position + i + 1));
                buffer.setSample (1, i, (float) (position + i + 1));
            }

            processor.processBlock (buffer, midi);

            for (int i = 0; i < 1024; ++i)
            {
                const float left = buffer.getSample (0, i), right = buffer.getSample (1, i);
                const float expected = (float) (position + i + 1 - shift);

                // Silence where nothing had been played (start, gap); otherwise exactly in step.
                if (left == 0.0f && right == 0.0f)
                    continue;

                if (left == expected && right == -expected)
                {
                    ++inStep;
                    inStepAfterStall += stalled ? 1 : 0;
                }
                else
                {
                    ++wrong;
                }
            }

            position += 1024;

            if (block == 40)
            {
                // The engine stalls until the device has run dry at least once.
                const int before = processor.getUnderrunCount();
                const auto deadline = juce::Time::getMillisecondCounter() + 20000;

                while (processor.getUnderrunCount() <= before + 2 && juce::Time::getMillisecondCounter() < deadline)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));

                EXPECT_GT (processor.getUnderrunCount(), before);
                stalled = true;
            }
        }

        EXPECT_EQ (wrong, 0);
        EXPECT_GT (inStep, 60 * 1024);
        EXPECT_GT (inStepAfterStall, 40 * 1024);

        processor.audioDeviceStopped();
        processor.stopped = true;
    }
}
