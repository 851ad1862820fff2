#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

class SettingsWindow;

/**
    The settings panel: sample rate, quality and speed, colour scheme and curve colours, the
    load-last toggle, whether plug-ins run in a separate process, "Save as default" and the
    audio hardware settings.

    Changes of rate, quality, speed, scheme or process mode send a change message; the listener
    reads the new values under getLock(). Curve-colour changes go straight to the process-wide colours.
*/
class SettingsComponent : public juce::Component,
                          public juce::ComboBox::Listener,
                          public juce::Button::Listener,
                          public juce::ChangeListener,
                          public juce::ChangeBroadcaster
{
public:
    explicit SettingsComponent (juce::AudioDeviceManager& deviceManager);
    ~SettingsComponent() override;

    //==============================================================================
    float getSampleRate() const         { return sampleRate; }
    int getQuality() const              { return quality; }
    int getSpeed() const                { return speed; }
    int getBackgroundIndex() const      { return backgroundIndex; }

    /** "Run plug-ins in a separate process": for the plug-ins loaded from now on. */
    bool getSeparateProcess() const     { return separateProcess; }

    /** Guards the five values above. */
    const juce::CriticalSection& getLock() const noexcept { return valueLock; }

    /** The sample rate of each item id 1 … 8 of the sample-rate box. */
    static constexpr int sampleRates[8] = { 11025, 22050, 44100, 48000, 88200, 96000, 192000, 384000 };

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    //==============================================================================
    juce::ComboBox sampleRateBox, qualityBox, speedBox;
    juce::TextButton backgroundButtons[4];
    juce::TextButton colourButtons[6];
    juce::ColourSelector colourSelectors[6];
    juce::TextButton saveButton { "Save as default" }, audioSettingsButton { "Show audio hardware settings" };
    juce::ToggleButton loadLastToggle;
    juce::ToggleButton separateProcessToggle;

    /** The audio hardware window, while one has been opened. */
    std::unique_ptr<SettingsWindow> audioSettingsWindow;

private:
    void paintColourButtons();
    void showAudioSettings();

    juce::AudioDeviceManager& deviceManager;
    juce::CriticalSection valueLock;
    float sampleRate = 44100.0f;
    int quality = 1, speed = 4, backgroundIndex = 1;
    bool separateProcess = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
};
