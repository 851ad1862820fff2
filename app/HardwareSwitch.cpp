/*
 * Switches the hardware measurement path on and off for a host window and keeps the path's latency
 * button current. Switching on runs openDevice, then matchSampleRate, then builds the processor
 * and asks the host for an engine around it. Any failure along that chain goes through refuse,
 * which stores the text in lastMessage, unticks the switch and shows a warning box. Switching off
 * goes through shutDown, which stops the timer and the engine before it drops the processor. While
 * the path is on, a 200 ms timer logs when the device starts or stops and refreshes the button;
 * the button's text also depends on the measuredOnce and measurementFailed flags that
 * measureLatency sets.
 */
#include "app/HardwareSwitch.h"
#include "app/AppGlobals.h"
#include "app/HardwareSwitchHost.h"
#include "engine/AudioThread.h"
#include "engine/HardwareCallbackProcessor.h"
#include "settings/SettingsKeys.h"

#include <cmath>

HardwareSwitch::HardwareSwitch (HardwareSwitchHost& hostToUse)
    : host (hostToUse)
{
}

HardwareSwitch::~HardwareSwitch()
{
    // Stopped first, so that no tick reads the host's processor while this object is being
    // destroyed.
    stopTimer();
}

//==============================================================================
bool HardwareSwitch::setHardwareEnabled (bool shouldBeOn)
{
    // Switching off cannot fail. The controls go back to their off look: latency button hidden
    // with its default text, label suffix removed. The result is false because the path is off
    // afterwards.
    if (! shouldBeOn)
    {
        shutDown();
        host.getHardwareButton().setToggleState (false, juce::dontSendNotification);
        host.getLatencyButton().setVisible (false);
        host.getLatencyButton().setButtonText ("Adjust HW latency");
        setLabelSuffix (false);
        return false;
    }

    // Already on: nothing is reopened, and the running processor and engine stay as they are.
    if (host.getHardwareProcessor() != nullptr)
        return true;

    // The device must run before its rate can be checked, because matchSampleRate reads the
    // current device's rate.
    auto error = openDevice();

    if (error.isNotEmpty())
    {
        refuse ("No audio device", "No audio device could be opened for the hardware path.\n\n" + error
                  + "\n\nStart the audio server (for example JACK) or choose a device with "
                    "\"Show audio hardware settings\" in the settings, then switch \"Use hardware\" on again.");
        return false;
    }

    // Example: measuring at 48000 with the device at 44100. matchSampleRate first tries to set
    // 48000 if the device lists that rate. The path is refused only when the device still differs
    // by more than 0.5 Hz.
    error = matchSampleRate();

    if (error.isNotEmpty())
    {
        refuse ("Sample rates differ", error);
        return false;
    }

    // The processor gets the measurement format before startHardwareEngine runs, because that call
    // builds the engine around whatever processor the host holds at that moment.
    host.setHardwareProcessor (std::make_unique<HardwareCallbackProcessor> (&host.getDeviceManager()));
    host.getHardwareProcessor()->setRateAndBufferSizeDetails (host.getMeasurementSampleRate(), host.getMeasurementBlockSize());
    host.startHardwareEngine();

    // startHardwareEngine signals failure only by leaving no engine. The processor is then dropped
    // again, so the host is back to the off state with a null processor.
    if (host.getHardwareEngine() == nullptr)
    {
        host.setHardwareProcessor (nullptr);
        refuse ("Hardware path", "The measurement of the hardware path could not be started.");
        return false;
    }

    auto* device = host.getDeviceManager().getCurrentAudioDevice();
    writeLogLine ("Hardware path on: " + (device != nullptr ? device->getTypeName() + " / " + device->getName() : juce::String()));

    // A freshly switched-on path has no measurement yet, so the button reads "Adjust HW latency".
    // With deviceWasRunning false, the first timer tick logs that the device runs.
    lastMessage.clear();
    measuredOnce = false;
    measurementFailed = false;
    deviceWasRunning = false;
    host.getHardwareButton().setToggleState (true, juce::dontSendNotification);
    host.getLatencyButton().setButtonText ("Adjust HW latency");
    host.getLatencyButton().setVisible (true);
    setLabelSuffix (true);
    // Polled every 200 ms: the device's state and the engine's latency change without any
    // notification reaching this object.
    startTimer (200);
    return true;
}

void HardwareSwitch::shutDown()
{
    // Stopped before the engine goes, so that no tick reads a processor that is being removed.
    stopTimer();

    // The processor's exchange wakes on the exit request within milliseconds; the limit
    // is the one every engine stop has.
    const bool stoppedInTime = host.removeHardwareEngine();

    // With no processor the path is already off, and there is nothing to detach.
    if (auto* processor = host.getHardwareProcessor())
    {
        // The processor's stopped flag is set first. Then removeAudioCallback detaches it from the
        // device manager, so the device no longer calls it.
        processor->stopped = true;
        host.getDeviceManager().removeAudioCallback (processor);

        if (! stoppedInTime)
        {
            // The engine still uses its processor: leave both to the end of the process
            // rather than pull the processor from under it.
            writeLogLine ("Hardware engine did not stop in time; its processor is kept");
            // takeHardwareProcessor leaves the host with a null pointer, so a later switch-on
            // starts afresh. release() then keeps the object alive for the engine that may still
            // use it.
            host.takeHardwareProcessor().release();
            return;
        }

        // The engine has stopped, so destroying the processor here is its last use.
        host.setHardwareProcessor (nullptr);
        writeLogLine ("Hardware path off");
    }
}

//==============================================================================
juce::String HardwareSwitch::openDevice()
{
    // Returns an empty string only when a current device is open and playing. Otherwise it returns
    // the best error text it has: first the one from initialise or setAudioDeviceSetup, then the
    // device's last error, then a fixed sentence.
    auto& devices = host.getDeviceManager();
    juce::String error;

    if (! host.isAudioSetupApplied())
    {
        // When nothing is stored, the argument that follows makes initialise fall back to the
        // default device. When a set-up is stored, it does not fall back.
        auto stored = getAppProperties().getUserSettings()->getXmlValue (SettingsKeys::audioSettings);

        // A device the user chose and that is not there now is reported, not replaced by
        // whatever default device exists: the test signals are loud.
        error = devices.initialise (2, 2, stored.get(), stored == nullptr, {}, nullptr);
        host.markAudioSetupApplied();
    }

    // A device that exists but is not open or not playing is treated like no device at all.
    auto* device = devices.getCurrentAudioDevice();

    if (device == nullptr || ! device->isOpen() || ! device->isPlaying())
    {
        // A device that went away (its server quit) is opened again with the same set-up.
        auto setup = devices.getAudioDeviceSetup();

        // With no device name in the set-up there is nothing to reopen, so any error from
        // initialise stands.
        if (setup.inputDeviceName.isNotEmpty() || setup.outputDeviceName.isNotEmpty())
        {
            // The device is closed first, so that setAudioDeviceSetup with the same names opens it
            // afresh.
            devices.closeAudioDevice();
            error = devices.setAudioDeviceSetup (setup, false);
        }

        device = devices.getCurrentAudioDevice();
    }

    if (device != nullptr && device->isOpen() && device->isPlaying())
        return {};

    // No error text but a device present means opening failed silently, so the device's own last
    // error comes next.
    if (error.isEmpty() && device != nullptr)
        error = device->getLastError();

    if (error.isEmpty())
        error = "No device is chosen, or the chosen one is not there.";

    return error;
}

juce::String HardwareSwitch::matchSampleRate()
{
    auto& devices = host.getDeviceManager();
    // differs() is true when there is no device or the device's rate is more than 0.5 Hz from the
    // measurement's. For example, 47999.7 against 48000 counts as equal, while 44100 against 48000
    // does not.
    const double wanted = host.getMeasurementSampleRate();

    auto differs = [&]
    {
        auto* device = devices.getCurrentAudioDevice();
        return device == nullptr || std::abs (device->getCurrentSampleRate() - wanted) > 0.5;
    };

    // A rate change is tried only when the device lists the wanted rate among its available ones.
    if (differs() && devices.getCurrentAudioDevice() != nullptr
         && devices.getCurrentAudioDevice()->getAvailableSampleRates().contains (wanted))
    {
        auto setup = devices.getAudioDeviceSetup();
        setup.sampleRate = wanted;
        devices.setAudioDeviceSetup (setup, true);
    }

    // Checked again after the attempt, since the device may have kept its old rate.
    if (! differs())
        return {};

    auto* device = devices.getCurrentAudioDevice();
    // With no device the message reports 0 Hz.
    const double actual = device != nullptr ? device->getCurrentSampleRate() : 0.0;

    return "The audio device runs at " + juce::String (juce::roundToInt (actual)) + " Hz and cannot be set to "
         + juce::String (juce::roundToInt (wanted)) + " Hz, the sample rate of the measurement. Measuring at the "
           "wrong rate would give wrong curves.\n\nChoose " + juce::String (juce::roundToInt (wanted))
         + " Hz for the device (or its server), or choose " + juce::String (juce::roundToInt (actual))
         + " Hz in the settings, then switch \"Use hardware\" on again.";
}

void HardwareSwitch::refuse (const juce::String& title, const juce::String& message)
{
    // Stored before the box is shown, so getLastMessage gives the text while the asynchronous box
    // is still up.
    lastMessage = message;
    host.getHardwareButton().setToggleState (false, juce::dontSendNotification);
    showWarningBox (title, message);
}

void HardwareSwitch::setLabelSuffix (bool shown)
{
    // Every copy of the suffix is stripped first, so calling this repeatedly with true never
    // appends it twice.
    auto text = host.getPluginNameLabel().getText().replace (labelSuffix, {});

    if (shown)
        text += labelSuffix;

    host.getPluginNameLabel().setText (text, juce::dontSendNotification);
}

//==============================================================================
void HardwareSwitch::measureLatency()
{
    // With no processor the button only shows "Lat: 0", and both flags keep their values.
    auto* processor = host.getHardwareProcessor();

    if (processor == nullptr)
    {
        host.getLatencyButton().setButtonText ("Lat: 0");
        return;
    }

    // A stopped device gives no round trip to measure. measurementFailed keeps its previous value
    // in that case.
    if (! processor->isDeviceRunning())
    {
        host.getLatencyButton().setButtonText (deviceStoppedText);
        return;
    }

    // False from the processor means no click came back. The two flags set here decide the text
    // that updateLatencyButton chooses.
    measurementFailed = ! processor->measureLatency();

    if (! measurementFailed)
    {
        measuredOnce = true;
        writeLogLine ("Hardware latency: " + juce::String (processor->getLatencySamples()) + " samples");
    }
    else
    {
        // Kept for getLastMessage only; unlike a refusal, no box is shown.
        lastMessage = "The latency could not be measured: no click came back. Check the cables between "
                      "the interface's outputs and inputs.";
        writeLogLine ("Hardware latency measurement failed");
    }

    updateLatencyButton();
}

void HardwareSwitch::updateLatencyButton()
{
    // Texts are chosen in priority order: device stopped, rate mismatch, failed measurement, never
    // measured, measured latency. For example, a device now at 44100 while measuring at 48000
    // shows "Device at 44100 Hz" even after a good measurement.
    auto* processor = host.getHardwareProcessor();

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
        auto* engine = host.getHardwareEngine();
        // When the engine is briefly absent, the button shows "Lat: 0".
        auto* engineProcessor = engine != nullptr ? engine->processor : nullptr;
        text = "Lat: " + juce::String (engineProcessor != nullptr ? engineProcessor->getLatencySamples() : 0);
    }

    // The text is set only when it changes, so the 200 ms ticks do not repaint the button each
    // time.
    if (host.getLatencyButton().getButtonText() != text)
        host.getLatencyButton().setButtonText (text);
}

// Only changes are logged: a device that stays stopped writes one line, not one per tick.
void HardwareSwitch::timerCallback()
{
    auto* processor = host.getHardwareProcessor();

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
