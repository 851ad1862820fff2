#include "engine/HardwareCallbackProcessor.h"

#include <cmath>

namespace
{
    constexpr float clickAmplitude = 0.5f;
    constexpr double latencyWindowSeconds = 0.4;

    // Polling interval of the engine's wait: how soon it notices an exit request or a
    // stopped device that nobody signals.
    constexpr int waitSliceMs = 10;
}

HardwareCallbackProcessor::HardwareCallbackProcessor (juce::AudioDeviceManager* deviceManagerToUse)
    : PlainAudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      deviceManager (deviceManagerToUse)
{
}

HardwareCallbackProcessor::~HardwareCallbackProcessor()
{
    stopped = true;

    // An engine whose stop timed out may have left this registered; the device would go on
    // calling a deleted object.
    if (deviceManager != nullptr)
        deviceManager->removeAudioCallback (this);

    giveUpLatencyMeasurement();
}

//==============================================================================
bool HardwareCallbackProcessor::measureLatency (int timeOutMs)
{
    if (stopped.load() || deviceManager == nullptr || ! deviceRunning.load() || rateMismatch.load())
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

int HardwareCallbackProcessor::getLatencyWindowSamples() const noexcept
{
    const double rate = preparedSampleRate.load();
    return rate > 0.0 ? (int) (rate * latencyWindowSeconds) : latencyWindow;
}

void HardwareCallbackProcessor::giveUpLatencyMeasurement() noexcept
{
    lastMeasurementSucceeded = false;
    measureLatencyRequest = false;
}

//==============================================================================
void HardwareCallbackProcessor::prepareToPlay (double sampleRate, int)
{
    {
        const juce::SpinLock::ScopedLockType sl (exchangeLock);

        if (outStore.getNumSamples() != fifoCapacity)
        {
            outStore.setSize (exchangeChannels, fifoCapacity);
            inStore.setSize (exchangeChannels, fifoCapacity);
        }

        latencyWindow = (int) (sampleRate * latencyWindowSeconds);
        prepared = true;
    }

    preparedSampleRate = sampleRate;
    updateRateMismatch();
    resetRequested = true;
}

void HardwareCallbackProcessor::releaseResources()
{
    // The FIFOs stay: an engine whose stop timed out may still be inside processBlock.
    resetRequested = true;
    deviceDelivered.signal();
}

bool HardwareCallbackProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet() == layouts.getMainOutputChannelSet()
        && ! layouts.getMainInputChannelSet().isDisabled();
}

void HardwareCallbackProcessor::resetExchange() noexcept
{
    const juce::SpinLock::ScopedLockType sl (exchangeLock);

    outFifo.reset();
    inFifo.reset();

    if (! prepared)
        return;

    // The lead: the engine's first sub-blocks come back as silence while the device starts
    // playing them, and from then on it stays this far ahead of the device.
    int start1, size1, start2, size2;
    inFifo.prepareToWrite (exchangeLead, start1, size1, start2, size2);

    for (int ch = 0; ch < exchangeChannels; ++ch)
    {
        inStore.clear (ch, start1, size1);

        if (size2 > 0)
            inStore.clear (ch, start2, size2);
    }

    inFifo.finishedWrite (size1 + size2);
}

void HardwareCallbackProcessor::waitForDevice (int ms) noexcept
{
    deviceDelivered.wait ((double) juce::jmax (1, ms));
}

void HardwareCallbackProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = juce::jmin (exchangeChannels, buffer.getNumChannels());
    const double rate = preparedSampleRate.load();
    const int blockMs = rate > 0.0 ? juce::jmax (1, (int) (numSamples * 1000.0 / rate)) : waitSliceMs;

    for (int ch = exchangeChannels; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    // Without a device that plays at our rate there is nothing to exchange: silence, at
    // about the pace the device would have kept, so the engine does not spin.
    if (! prepared || numSamples > fifoCapacity / 4 || ! deviceRunning.load() || rateMismatch.load())
    {
        resetRequested = true;
        buffer.clear();
        waitForDevice (juce::jmin (blockMs, waitSliceMs * 5));
        return;
    }

    if (resetRequested.exchange (false))
        resetExchange();

    {
        int start1, size1, start2, size2;
        outFifo.prepareToWrite (numSamples, start1, size1, start2, size2);

        if (size1 + size2 < numSamples)
        {
            // Cannot happen while the FIFOs hold their lead; start over rather than shift the stream.
            resetRequested = true;
            buffer.clear();
            return;
        }

        for (int ch = 0; ch < exchangeChannels; ++ch)
        {
            if (ch < numChannels)
            {
                outStore.copyFrom (ch, start1, buffer, ch, 0, size1);

                if (size2 > 0)
                    outStore.copyFrom (ch, start2, buffer, ch, size1, size2);
            }
            else
            {
                outStore.clear (ch, start1, size1);

                if (size2 > 0)
                    outStore.clear (ch, start2, size2);
            }
        }

        outFifo.finishedWrite (numSamples);
    }

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) exchangeTimeOutMs;

    while (inFifo.getNumReady() < numSamples)
    {
        if (juce::Thread::currentThreadShouldExit() || stopped.load() || ! deviceRunning.load()
             || resetRequested.load() || juce::Time::getMillisecondCounter() >= deadline)
        {
            // The stream is broken (device gone, engine leaving, or no answer): the next
            // sub-block starts a fresh one.
            resetRequested = true;
            buffer.clear();
            return;
        }

        waitForDevice (waitSliceMs);
    }

    int start1, size1, start2, size2;
    inFifo.prepareToRead (numSamples, start1, size1, start2, size2);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        buffer.copyFrom (ch, 0, inStore, ch, start1, size1);

        if (size2 > 0)
            buffer.copyFrom (ch, size1, inStore, ch, start2, size2);
    }

    inFifo.finishedRead (size1 + size2);
}

//==============================================================================
bool HardwareCallbackProcessor::runLatencyMeasurement (const float* const* inputs, int numInputs,
                                                       float* const* outputs, int numOutputs,
                                                       int numSamples) noexcept
{
    if (! measureLatencyRequest.load())
        return false;

    for (int ch = 0; ch < numOutputs; ++ch)
        if (outputs[ch] != nullptr)
            juce::FloatVectorOperations::clear (outputs[ch], numSamples);

    const int window = latencyWindow;

    if (measureStateA == 0)
    {
        measurementPeak = 0.0f;
        measurementFloor = 0.0f;
        measurementPeakIndex = -1;
        measureStateA = 1;
        measureStateB = 0;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        float level = 0.0f;

        for (int ch = 0; ch < juce::jmin (numInputs, exchangeChannels); ++ch)
            if (inputs[ch] != nullptr)
                level = juce::jmax (level, std::abs (inputs[ch][i]));

        if (measureStateA == 1)
        {
            // Silence long enough for the engine's last signal to come back and die away;
            // what still arrives in its second half is the floor the click must stand out of.
            if (measureStateB >= window / 2)
                measurementFloor = juce::jmax (measurementFloor, level);

            if (++measureStateB >= window)
            {
                measureStateA = 2;
                measureStateB = 0;
            }
        }

        if (measureStateA == 2)
        {
            if (measureStateB == 0)
                for (int ch = 0; ch < juce::jmin (numOutputs, exchangeChannels); ++ch)
                    if (outputs[ch] != nullptr)
                        outputs[ch][i] = clickAmplitude;

            // Sample 0 of this phase is played and recorded at the same instant: an input
            // sample recorded d samples later is d samples of round trip.
            if (level > measurementPeak)
            {
                measurementPeak = level;
                measurementPeakIndex = measureStateB;
            }

            if (++measureStateB >= window)
            {
                measureStateA = 3;
                const bool found = measurementPeakIndex >= 0 && measurementPeak > 1.0e-5f
                                    && measurementPeak > 4.0f * measurementFloor;

                if (found)
                    measuredLatency = measurementPeakIndex + exchangeLead;

                lastMeasurementSucceeded = found;
                measureLatencyRequest = false;
                return true;
            }
        }
    }

    return true;
}

void HardwareCallbackProcessor::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                                  float* const* outputChannelData, int numOutputChannels,
                                                                  int numSamples,
                                                                  const juce::AudioIODeviceCallbackContext&)
{
    const juce::SpinLock::ScopedTryLockType sl (exchangeLock);

    if (! sl.isLocked() || ! prepared || rateMismatch.load())
    {
        for (int ch = 0; ch < numOutputChannels; ++ch)
            if (outputChannelData[ch] != nullptr)
                juce::FloatVectorOperations::clear (outputChannelData[ch], numSamples);

        // Unprepared or at the wrong rate nothing can be measured; a busy lock only delays.
        if (sl.isLocked() && measureLatencyRequest.load())
            giveUpLatencyMeasurement();

        return;
    }

    // A measurement holds the exchange still; both FIFOs pause together, so the stream stays
    // in step (the samples right after it hear the measurement's silence).
    if (runLatencyMeasurement (inputChannelData, numInputChannels, outputChannelData, numOutputChannels, numSamples))
        return;

    const int available = outFifo.getNumReady();
    const int moved = juce::jmin (numSamples, available, inFifo.getFreeSpace());

    if (moved < numSamples)
        underruns.fetch_add (1);

    int outStart1, outSize1, outStart2, outSize2;
    outFifo.prepareToRead (moved, outStart1, outSize1, outStart2, outSize2);
    int inStart1, inSize1, inStart2, inSize2;
    inFifo.prepareToWrite (moved, inStart1, inSize1, inStart2, inSize2);

    for (int ch = 0; ch < numOutputChannels; ++ch)
    {
        float* out = outputChannelData[ch];

        if (out == nullptr)
            continue;

        if (ch < exchangeChannels)
        {
            juce::FloatVectorOperations::copy (out, outStore.getReadPointer (ch, outStart1), outSize1);

            if (outSize2 > 0)
                juce::FloatVectorOperations::copy (out + outSize1, outStore.getReadPointer (ch, outStart2), outSize2);

            juce::FloatVectorOperations::clear (out + moved, numSamples - moved);
        }
        else
        {
            juce::FloatVectorOperations::clear (out, numSamples);
        }
    }

    for (int ch = 0; ch < exchangeChannels; ++ch)
    {
        const float* in = ch < numInputChannels ? inputChannelData[ch] : nullptr;

        if (in != nullptr)
        {
            inStore.copyFrom (ch, inStart1, in, inSize1);

            if (inSize2 > 0)
                inStore.copyFrom (ch, inStart2, in + inSize1, inSize2);
        }
        else
        {
            inStore.clear (ch, inStart1, inSize1);

            if (inSize2 > 0)
                inStore.clear (ch, inStart2, inSize2);
        }
    }

    outFifo.finishedRead (moved);
    inFifo.finishedWrite (moved);

    if (moved > 0)
        deviceDelivered.signal();
}

void HardwareCallbackProcessor::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    deviceSampleRate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
    updateRateMismatch();
    resetRequested = true;
    deviceRunning = true;
    deviceDelivered.signal();
}

void HardwareCallbackProcessor::audioDeviceStopped()
{
    deviceRunning = false;
    resetRequested = true;
    giveUpLatencyMeasurement();
    deviceDelivered.signal();
}

void HardwareCallbackProcessor::updateRateMismatch() noexcept
{
    const double device = deviceSampleRate.load();
    const double prepared = preparedSampleRate.load();
    rateMismatch = device > 0.0 && prepared > 0.0 && std::abs (device - prepared) > 0.5;
}
