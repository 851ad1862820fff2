#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AudioThread;
class HardwareCallbackProcessor;

/**
    What the hardware switch needs of the main window: the device manager, the measurement's
    format, the hardware path's processor and engine, and the controls it keeps up to date.
    All of it is called on the message thread.
*/
class HardwareSwitchHost
{
public:
    virtual ~HardwareSwitchHost() = default;

    //==============================================================================
    /** The device manager the hardware path plays through. */
    virtual juce::AudioDeviceManager& getDeviceManager() = 0;

    /** True once the device manager has been given the stored audio set-up this run (by the
        switch or by the audio settings window); markAudioSetupApplied records that it has. */
    virtual bool isAudioSetupApplied() const = 0;
    virtual void markAudioSetupApplied() = 0;

    /** The sample rate and block size every engine measures at. */
    virtual double getMeasurementSampleRate() const = 0;
    virtual int getMeasurementBlockSize() const = 0;

    //==============================================================================
    /** The hardware path's processor, or null while the path is off. */
    virtual HardwareCallbackProcessor* getHardwareProcessor() const = 0;

    /** Replaces the processor (null: none); the previous one is destroyed. */
    virtual void setHardwareProcessor (std::unique_ptr<HardwareCallbackProcessor> processor) = 0;

    /** Hands the processor over without destroying it; the host has none afterwards. */
    virtual std::unique_ptr<HardwareCallbackProcessor> takeHardwareProcessor() = 0;

    /** Creates (or replaces) the hardware path's engine for the processor, hands it to the
        views and starts it in the visible view's mode. */
    virtual void startHardwareEngine() = 0;

    /** The hardware path's engine, or null when there is none. */
    virtual AudioThread* getHardwareEngine() const = 0;

    /** Stops the hardware path's engine (waiting as long as every engine stop may), takes it
        from the views and drops it. Returns false when it did not stop in time: it may still
        use its processor then. True when there was none. */
    virtual bool removeHardwareEngine() = 0;

    //==============================================================================
    /** "Use hardware", the latency button and the label that names the loaded plug-ins. */
    virtual juce::Button& getHardwareButton() = 0;
    virtual juce::Button& getLatencyButton() = 0;
    virtual juce::Label& getPluginNameLabel() = 0;
};
