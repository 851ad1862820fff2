#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <atomic>

/**
    The processor of the hardware path: it takes the place of a plug-in in an AudioThread
    and routes the test signal through the audio interface.

    The audio thread recognises it by its name, "HardwareCallback": at the start of a run
    it clears `stopped` and registers the processor as its device manager's audio
    callback, at the end it sets `stopped` and unregisters it.

    The device-side exchange of samples is not wired up yet: processBlock passes the
    signal through unchanged, and the device callback plays silence and gives up every
    latency request at once.
*/
class HardwareCallbackProcessor : public juce::AudioProcessor,
                                  public juce::AudioIODeviceCallback
{
public:
    //==============================================================================
    /** A stereo processor; the device manager may be null (no device, nothing to drive). */
    explicit HardwareCallbackProcessor (juce::AudioDeviceManager* deviceManagerToUse = nullptr);
    ~HardwareCallbackProcessor() override;

    //==============================================================================
    /** Asks the running device for a latency measurement and waits for it on the calling
        thread, in steps of 1 ms, at most timeOutMs.

        Refuses at once (returns false) while no audio thread drives the processor, when
        there is no device manager or while its device does not call back. Whenever the
        measurement is given up, by the device or by the time-out, the request is cleared
        before this returns false. On success `measuredLatency` holds the result, the
        processor's latency is set to it if it differs, and this returns true.
    */
    bool measureLatency (int timeOutMs = 2000);

    /** True between the device's audioDeviceAboutToStart and audioDeviceStopped. */
    bool isDeviceRunning() const noexcept       { return deviceRunning.load(); }

    //==============================================================================
    /** True while no audio thread drives the processor. */
    std::atomic<bool> stopped { true };

    /** Set to ask for a latency measurement; cleared by the processor when it is done or
        given up. */
    std::atomic<bool> measureLatencyRequest { false };

    /** Working state of a latency measurement; both set to 0 before each request. */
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

    double getTailLengthSeconds() const override    { return 0.0; }
    bool acceptsMidi() const override               { return false; }
    bool producesMidi() const override              { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override                 { return false; }
    int getNumPrograms() override                   { return 1; }
    int getCurrentProgram() override                { return 0; }
    void setCurrentProgram (int) override           {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    //==============================================================================
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

private:
    /** Ends a pending latency request without a result. */
    void giveUpLatencyMeasurement() noexcept;

    std::atomic<bool> deviceRunning { false };
    std::atomic<bool> lastMeasurementSucceeded { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HardwareCallbackProcessor)
};
