#include "app/HardwareSwitch.h"
#include "app/AppGlobals.h"
#include "app/MainContentComponent.h"
#include "engine/AudioThread.h"
#include "engine/HardwareCallbackProcessor.h"
#include "settings/SettingsKeys.h"
#include "views/ParentTabComponent.h"

#include <cmath>

HardwareSwitch::HardwareSwitch (MainContentComponent& owner)
    : main (owner)
{
}

HardwareSwitch::~HardwareSwitch()
{
    stopTimer();
}

//==============================================================================
bool HardwareSwitch::setHardwareEnabled (bool shouldBeOn)
{
    if (! shouldBeOn)
    {
        shutDown();
        main.useHardwareButton.setToggleState (false, juce::dontSendNotification);
        main.latencyButton.setVisible (false);
        main.latencyButton.setButtonText ("Adjust HW latency");
        setLabelSuffix (false);
        return false;
    }

    if (main.hardwareProcessor != nullptr)
        return true;

    auto error = openDevice();

    if (error.isNotEmpty())
    {
        refuse ("No audio device", "No audio device could be opened for the hardware path.\n\n" + error
                  + "\n\nStart the audio server (for example JACK) or choose a device with "
                    "\"Show audio hardware settings\" in the settings, then switch \"Use hardware\" on again.");
        return false;
    }

    error = matchSampleRate();

    if (error.isNotEmpty())
    {
        refuse ("Sample rates differ", error);
        return false;
    }

    main.hardwareProcessor = std::make_unique<HardwareCallbackProcessor> (&main.deviceManager);
    main.hardwareProcessor->setRateAndBufferSizeDetails (main.sampleRateSetting, main.fftSize);
    main.createAudioThread (0, true);

    if (main.hardwareThread == nullptr)
    {
        main.hardwareProcessor.reset();
        refuse ("Hardware path", "The measurement of the hardware path could not be started.");
        return false;
    }

    auto* device = main.deviceManager.getCurrentAudioDevice();
    writeLogLine ("Hardware path on: " + (device != nullptr ? device->getTypeName() + " / " + device->getName() : juce::String()));

    lastMessage.clear();
    measuredOnce = false;
    measurementFailed = false;
    deviceWasRunning = false;
    main.useHardwareButton.setToggleState (true, juce::dontSendNotification);
    main.latencyButton.setButtonText ("Adjust HW latency");
    main.latencyButton.setVisible (true);
    setLabelSuffix (true);
    startTimer (200);
    return true;
}

void HardwareSwitch::shutDown()
{
    stopTimer();

    if (main.hardwareThread != nullptr)
    {
        // The processor's exchange wakes on the exit request within milliseconds; the limit
        // is the one every engine stop has.
        const bool stoppedInTime = main.hardwareThread->stopThread (5000);

        for (auto* view : main.getViews())
            view->setHardwareThread ({});

        main.hardwareThread->removeChangeListener (&main);

        {
            const juce::ScopedLock sl (threadSwapLock);
            main.hardwareThread.reset();
        }

        if (! stoppedInTime && main.hardwareProcessor != nullptr)
        {
            // The engine still uses its processor: leave both to the end of the process
            // rather than pull the processor from under it.
            writeLogLine ("Hardware engine did not stop in time; its processor is kept");
            main.hardwareProcessor->stopped = true;
            main.deviceManager.removeAudioCallback (main.hardwareProcessor.get());
            main.hardwareProcessor.release();
            return;
        }
    }

    if (main.hardwareProcessor != nullptr)
    {
        main.hardwareProcessor->stopped = true;
        main.deviceManager.removeAudioCallback (main.hardwareProcessor.get());
        main.hardwareProcessor.reset();
        writeLogLine ("Hardware path off");
    }
}

//==============================================================================
juce::String HardwareSwitch::openDevice()
{
    auto& devices = main.deviceManager;
    juce::String error;

    if (! main.settingsOpened)
    {
        auto stored = getAppProperties().getUserSettings()->getXmlValue (SettingsKeys::audioSettings);

        // A device the user chose and that is not there now is reported, not replaced by
        // whatever default device exists: the test signals are loud.
        error = devices.initialise (2, 2, stored.get(), stored == nullptr, {}, nullptr);
        main.settingsOpened = true;
    }

    auto* device = devices.getCurrentAudioDevice();

    if (device == nullptr || ! device->isOpen() || ! device->isPlaying())
    {
        // A device that went away (its server quit) is opened again with the same set-up.
        auto setup = devices.getAudioDeviceSetup();

        if (setup.inputDeviceName.isNotEmpty() || setup.outputDeviceName.isNotEmpty())
        {
            devices.closeAudioDevice();
            error = devices.setAudioDeviceSetup (setup, false);
        }

        device = devices.getCurrentAudioDevice();
    }

    if (device != nullptr && device->isOpen() && device->isPlaying())
        return {};

    if (error.isEmpty() && device != nullptr)
        error = device->getLastError();

    if (error.isEmpty())
        error = "No device is chosen, or the chosen one is not there.";

    return error;
}

juce::String HardwareSwitch::matchSampleRate()
{
    auto& devices = main.deviceManager;
    const double wanted = main.sampleRateSetting;

    auto differs = [&]
    {
        auto* device = devices.getCurrentAudioDevice();
        return device == nullptr || std::abs (device->getCurrentSampleRate() - wanted) > 0.5;
    };

    if (differs() && devices.getCurrentAudioDevice() != nullptr
         && devices.getCurrentAudioDevice()->getAvailableSampleRates().contains (wanted))
    {
        auto setup = devices.getAudioDeviceSetup();
        setup.sampleRate = wanted;
        devices.setAudioDeviceSetup (setup, true);
    }

    if (! differs())
        return {};

    auto* device = devices.getCurrentAudioDevice();
    const double actual = device != nullptr ? device->getCurrentSampleRate() : 0.0;

    return "The audio device runs at " + juce::String (juce::roundToInt (actual)) + " Hz and cannot be set to "
         + juce::String (juce::roundToInt (wanted)) + " Hz, the sample rate of the measurement. Measuring at the "
           "wrong rate would give wrong curves.\n\nChoose " + juce::String (juce::roundToInt (wanted))
         + " Hz for the device (or its server), or choose " + juce::String (juce::roundToInt (actual))
         + " Hz in the settings, then switch \"Use hardware\" on again.";
}

void HardwareSwitch::refuse (const juce::String& title, const juce::String& message)
{
    lastMessage = message;
    main.useHardwareButton.setToggleState (false, juce::dontSendNotification);
    showWarningBox (title, message);
}

void HardwareSwitch::setLabelSuffix (bool shown)
{
    auto text = main.pluginNameLabel.getText().replace (labelSuffix, {});

    if (shown)
        text += labelSuffix;

    main.pluginNameLabel.setText (text, juce::dontSendNotification);
}

//==============================================================================
void HardwareSwitch::measureLatency()
{
    auto* processor = main.hardwareProcessor.get();

    if (processor == nullptr)
    {
        main.latencyButton.setButtonText ("Lat: 0");
        return;
    }

    if (! processor->isDeviceRunning())
    {
        main.latencyButton.setButtonText (deviceStoppedText);
        return;
    }

    measurementFailed = ! processor->measureLatency();

    if (! measurementFailed)
    {
        measuredOnce = true;
        writeLogLine ("Hardware latency: " + juce::String (processor->getLatencySamples()) + " samples");
    }
    else
    {
        lastMessage = "The latency could not be measured: no click came back. Check the cables between "
                      "the interface's outputs and inputs.";
        writeLogLine ("Hardware latency measurement failed");
    }

    updateLatencyButton();
}

void HardwareSwitch::updateLatencyButton()
{
    auto* processor = main.hardwareProcessor.get();

    if (processor == nullptr)
        return;

    juce::String text;

    if (! processor->isDeviceRunning())
        text = deviceStoppedText;
    else if (processor->isRateMismatched())
        text = "Device at " + juce::String (juce::roundToInt (processor->getDeviceSampleRate())) + " Hz";
    else if (measurementFailed)
        text = "Lat: failed";
    else if (! measuredOnce)
        text = "Adjust HW latency";
    else
    {
        // The latency of the engine's processor, which is the one the views compensate.
        auto* engineProcessor = main.hardwareThread != nullptr ? main.hardwareThread->processor : nullptr;
        text = "Lat: " + juce::String (engineProcessor != nullptr ? engineProcessor->getLatencySamples() : 0);
    }

    if (main.latencyButton.getButtonText() != text)
        main.latencyButton.setButtonText (text);
}

void HardwareSwitch::timerCallback()
{
    auto* processor = main.hardwareProcessor.get();

    if (processor == nullptr)
        return;

    const bool running = processor->isDeviceRunning();

    if (running != deviceWasRunning)
    {
        writeLogLine (running ? "Audio device of the hardware path runs" : "Audio device of the hardware path stopped");
        deviceWasRunning = running;
    }

    updateLatencyButton();
}
