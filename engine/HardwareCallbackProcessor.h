#pragma once

#include "engine/PlainAudioProcessor.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <atomic>

/**
    The processor of the hardware path: it takes the place of a plug-in in an AudioThread
    and routes the test signal through the audio interface.

    The audio thread recognises it by its name, "HardwareCallback": at the start of a run
    it clears `stopped` and registers the processor as its device manager's audio
    callback, at the end it sets `stopped` and unregisters it.

    Exchange. processBlock writes its buffer into an output FIFO that the device callback
    plays, and returns, in the buffer's place, what the device recorded. The callback moves
    samples in lock-step: for every sample it takes from the output FIFO it puts the input
    sample recorded at the same instant into the input FIFO, and when the output FIFO runs
    dry it plays silence and keeps nothing. The input FIFO starts with getExchangeLead()
    zeros, so the engine may run that far ahead of the device, and whatever the engine does
    between its blocks, sample n of the returned stream is the device's response to
    sample n − getExchangeLead() − (round trip) of the played stream. A measured latency
    (measureLatency) is therefore the device's round trip plus the lead; it becomes the
    processor's reported latency, which the views compensate like a plug-in's.

    Channels: the device's first two active outputs carry channels 0 and 1, its first two
    active inputs come back as channels 0 and 1 (the user picks the active ones in the
    audio settings); a missing input channel reads as silence, further outputs stay silent.

    A device whose sample rate differs from the rate the processor was prepared for is not
    measured: it plays silence and processBlock returns silence.

    Nothing allocates in processBlock or in the device callback; the FIFOs are made in
    prepareToPlay.
*/
class HardwareCallbackProcessor : public PlainAudioProcessor,
                                  public juce::AudioIODeviceCallback
{
public:
    //==============================================================================
    /** A stereo processor; the device manager may be null (no device, nothing to drive). */
    explicit HardwareCallbackProcessor (juce::AudioDeviceManager* deviceManagerToUse = nullptr);

    /** Unregisters itself from the device manager before it goes, in case an engine's stop
        timed out and left it registered. */
    ~HardwareCallbackProcessor() override;

    //==============================================================================
    /** Asks the running device for a latency measurement and waits for it on the calling
        thread, in steps of 1 ms, at most timeOutMs.

        Refuses at once (returns false) while no audio thread drives the processor, when
        there is no device manager or while its device does not call back. Whenever the
        measurement is given up, by the device or by the time-out, the request is cleared
        before this returns false. On success `measuredLatency` holds the result, the
        processor's latency is set to it if it differs, and this returns true.

        The device plays silence for getLatencyWindowSamples() (so that the test signal
        still on its way back has died away), then one click, and the latency is where the
        largest input sample of the following window lies; the engine's exchange pauses
        meanwhile (about twice the window: 0.8 s).
    */
    bool measureLatency (int timeOutMs = 2000);

    /** True between the device's audioDeviceAboutToStart and audioDeviceStopped. */
    bool isDeviceRunning() const noexcept       { return deviceRunning.load(); }

    /** The running device's sample rate (0 when none runs). */
    double getDeviceSampleRate() const noexcept { return deviceRunning.load() ? deviceSampleRate.load() : 0.0; }

    /** True while a device runs at another rate than the processor's; nothing is measured then. */
    bool isRateMismatched() const noexcept      { return deviceRunning.load() && rateMismatch.load(); }

    /** Samples by which the engine may run ahead of the device; part of every measured latency. */
    static constexpr int getExchangeLead() noexcept         { return exchangeLead; }

    /** Longest round trip the latency measurement finds, at the prepared rate. */
    int getLatencyWindowSamples() const noexcept;

    /** How long processBlock waits for the device before it gives up on a sub-block. */
    static constexpr int exchangeTimeOutMs = 2000;

    /** Device callbacks in which the engine had not delivered enough samples (silence was
        played in their place). */
    int getUnderrunCount() const noexcept       { return underruns.load(); }

    //==============================================================================
    /** The hardware processor behind a processor pointer, recognised by its name
        "HardwareCallback"; null for any other processor. */
    static HardwareCallbackProcessor* find (juce::AudioProcessor* processor) noexcept
    {
        if (processor != nullptr && processor->getName() == "HardwareCallback")
            return dynamic_cast<HardwareCallbackProcessor*> (processor);

        return nullptr;
    }

    /** What an audio thread does when it starts driving the processor: clears `stopped` and
        registers the processor as its device manager's audio callback. */
    void attachEngine()
    {
        stopped = false;

        if (deviceManager != nullptr)
            deviceManager->addAudioCallback (this);
    }

    /** What an audio thread does when it stops driving the processor: sets `stopped` and
        unregisters the processor from its device manager. */
    void detachEngine()
    {
        stopped = true;

        if (deviceManager != nullptr)
            deviceManager->removeAudioCallback (this);
    }

    /** True while no audio thread drives the processor. */
    std::atomic<bool> stopped { true };

    /** Set to ask for a latency measurement; cleared by the processor when it is done or
        given up. */
    std::atomic<bool> measureLatencyRequest { false };

    /** Working state of a latency measurement, both set to 0 before each request:
        A is the phase (0 request seen, 1 silence, 2 listening after the click, 3 done),
        B counts the samples of the current phase. Device thread only once requested. */
    int measureStateA = 0, measureStateB = 0;

    /** Result of the last successful latency measurement, in samples. */
    std::atomic<int> measuredLatency { 0 };

    /** The device manager whose audio callback this processor becomes; null when none. */
    juce::AudioDeviceManager* deviceManager = nullptr;

    //==============================================================================
    const juce::String getName() const override     { return "HardwareCallback"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    //==============================================================================
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

private:
    //==============================================================================
    static constexpr int exchangeLead = 8192;
    static constexpr int fifoCapacity = 65536;
    static constexpr int exchangeChannels = 2;

    /** Ends a pending latency request without a result. */
    void giveUpLatencyMeasurement() noexcept;

    /** Empties both FIFOs and fills the input FIFO with the lead (engine thread, or with no
        engine running). */
    void resetExchange() noexcept;

    /** One device callback's share of a latency measurement; false when none is pending. */
    bool runLatencyMeasurement (const float* const* inputs, int numInputs,
                                float* const* outputs, int numOutputs, int numSamples) noexcept;

    /** Waits up to ms for the device, waking early when it delivers. */
    void waitForDevice (int ms) noexcept;

    void updateRateMismatch() noexcept;

    //==============================================================================
    juce::AbstractFifo outFifo { fifoCapacity }, inFifo { fifoCapacity };
    juce::AudioBuffer<float> outStore, inStore;
    std::atomic<bool> prepared { false };

    // Held by the device callback (try-lock only: it never waits) while it works on the
    // FIFOs, and by whoever resets or reallocates them.
    juce::SpinLock exchangeLock;
    std::atomic<bool> resetRequested { true };
    juce::WaitableEvent deviceDelivered;

    std::atomic<bool> deviceRunning { false };
    std::atomic<double> deviceSampleRate { 0.0 };
    std::atomic<double> preparedSampleRate { 0.0 };
    std::atomic<bool> rateMismatch { false };
    std::atomic<int> underruns { 0 };

    std::atomic<bool> lastMeasurementSucceeded { false };
    int latencyWindow = 17640;
    float measurementPeak = 0.0f, measurementFloor = 0.0f;
    int measurementPeakIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HardwareCallbackProcessor)
};
