#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class HardwareSwitchHost;

/**
    Turns the hardware path of the main window on and off, runs its latency measurement
    and keeps the latency button telling what the device does.

    Switching on opens the audio device if it is not open (the stored set-up of the audio
    settings; the default device only when none was ever chosen, so that test signals never
    go to a device the user did not pick), refuses a device that runs at another sample rate
    than the measurement (after trying to set it to the measurement's rate), creates the
    hardware processor and its engine, shows the latency button and adds
    " + external hardware" to the plug-in name label. Switching off stops and removes both
    and takes the suffix away again. A refusal shows a message box and leaves the switch off.
*/
class HardwareSwitch : private juce::Timer
{
public:
    explicit HardwareSwitch (HardwareSwitchHost& host);
    ~HardwareSwitch() override;

    /** Switches the path on or off; the switch button's state follows. Returns whether the
        path is on afterwards. */
    bool setHardwareEnabled (bool shouldBeOn);

    /** Switches the path off without touching the buttons' listeners (destruction). */
    void shutDown();

    /** The latency button's action: measures the round trip and shows "Lat: N", or says
        why it could not. */
    void measureLatency();

    /** The text of the last refusal or failure shown to the user (empty when none). */
    juce::String getLastMessage() const     { return lastMessage; }

    static constexpr const char* labelSuffix = " + external hardware";

    /** Shown on the latency button while the path is on and no device runs. */
    static constexpr const char* deviceStoppedText = "Device stopped";

private:
    void timerCallback() override;

    /** Opens the device if needed; returns an error text, empty when a device runs. */
    juce::String openDevice();

    /** Returns an error text when the device cannot run at the measurement's rate. */
    juce::String matchSampleRate();

    void refuse (const juce::String& title, const juce::String& message);
    void setLabelSuffix (bool shown);
    void updateLatencyButton();

    HardwareSwitchHost& host;
    juce::String lastMessage;
    bool deviceWasRunning = false;
    bool measuredOnce = false;
    bool measurementFailed = false;
};
