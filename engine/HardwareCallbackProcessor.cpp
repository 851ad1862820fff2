#include "HardwareCallbackProcessor.h"

HardwareCallbackProcessor::HardwareCallbackProcessor (juce::AudioDeviceManager* deviceManagerToUse)
    : juce::AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      deviceManager (deviceManagerToUse)
{
}

HardwareCallbackProcessor::~HardwareCallbackProcessor()
{
    stopped = true;
    giveUpLatencyMeasurement();
}

//==============================================================================
bool HardwareCallbackProcessor::measureLatency (int timeOutMs)
{
    if (stopped.load() || deviceManager == nullptr || ! deviceRunning.load())
    {
        measureLatencyRequest = false;
        return false;
    }

    measureStateA = 0;
    measureStateB = 0;
    lastMeasurementSucceeded = false;

    // Released by this store: the device thread reads the two states only after it has
    // seen the request.
    measureLatencyRequest = true;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeOutMs);

    while (measureLatencyRequest.load())
    {
        if (juce::Time::getMillisecondCounter() >= deadline || stopped.load() || ! deviceRunning.load())
        {
            measureLatencyRequest = false;
            return false;
        }

        juce::Thread::sleep (1);
    }

    if (! lastMeasurementSucceeded.load())
        return false;

    const int latency = measuredLatency.load();

    if (latency != getLatencySamples())
        setLatencySamples (latency);

    return true;
}

void HardwareCallbackProcessor::giveUpLatencyMeasurement() noexcept
{
    lastMeasurementSucceeded = false;
    measureLatencyRequest = false;
}

//==============================================================================
void HardwareCallbackProcessor::prepareToPlay (double, int) {}
void HardwareCallbackProcessor::releaseResources() {}

bool HardwareCallbackProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet() == layouts.getMainOutputChannelSet()
        && ! layouts.getMainInputChannelSet().isDisabled();
}

void HardwareCallbackProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    // Pass-through until the device exchange exists: the buffer already holds the input.
}

//==============================================================================
void HardwareCallbackProcessor::audioDeviceIOCallbackWithContext (const float* const*, int,
                                                                  float* const* outputChannelData, int numOutputChannels,
                                                                  int numSamples,
                                                                  const juce::AudioIODeviceCallbackContext&)
{
    for (int ch = 0; ch < numOutputChannels; ++ch)
        if (outputChannelData[ch] != nullptr)
            juce::FloatVectorOperations::clear (outputChannelData[ch], numSamples);

    // No measurement can be made yet; end the request so that its waiter returns.
    if (measureLatencyRequest.load())
        giveUpLatencyMeasurement();
}

void HardwareCallbackProcessor::audioDeviceAboutToStart (juce::AudioIODevice*)
{
    deviceRunning = true;
}

void HardwareCallbackProcessor::audioDeviceStopped()
{
    deviceRunning = false;
    giveUpLatencyMeasurement();
}
