/*
 * Builds the settings panel from the stored settings, selecting the matching items and buttons
 * without notifying, then listens to every control. Combo boxes, the background buttons and the
 * separate-process toggle update the fields under valueLock and send a change message after
 * releasing it. The load-last toggle writes its key at once, and "Save as default" writes every
 * field and the six curve colours and saves. Colour buttons show the panel's own selectors in
 * call-out boxes, and selector changes update curveColour and repaint the buttons.
 */
#include "settings/SettingsComponent.h"
#include "settings/SettingsWindow.h"
#include "settings/AppSettings.h"
#include "settings/SettingsKeys.h"
#include "context/UiContext.h"
#include "settings/AppProperties.h"

namespace
{
    /** Shows a colour selector in a call-out box without taking it from the panel. */
    struct SelectorHolder : public juce::Component
    {
        // Sized 190 × 170 to match the selector, which fills it.
        explicit SelectorHolder (juce::Component& selectorToShow) : selector (&selectorToShow)
        {
            setSize (190, 170);
            selectorToShow.setBounds (getLocalBounds());
            addAndMakeVisible (selectorToShow);
        }

        ~SelectorHolder() override
        {
            // Only detaches the selector, which stays with the panel. The SafePointer is null once
            // the panel and its selector are gone, and then there is nothing to detach.
            if (selector != nullptr)
                removeChildComponent (selector.getComponent());
        }

        juce::Component::SafePointer<juce::Component> selector;
    };

    /** The device selector, with a note when the machine has no usable audio device. */
    struct AudioSettingsContent : public juce::Component
    {
        explicit AudioSettingsContent (juce::AudioDeviceManager& dm)
            : selector (dm, 0, 256, 0, 256, false, false, false, false)
        {
            addAndMakeVisible (selector);

            // Checked once at construction; the note is never hidden or added later.
            if (dm.getCurrentAudioDevice() == nullptr)
            {
                note.setText ("No audio device could be opened on this machine.", juce::dontSendNotification);
                note.setJustificationType (juce::Justification::centred);
                addAndMakeVisible (note);
            }

            setSize (500, 450);
        }

        void resized() override
        {
            selector.setBounds (getLocalBounds());
            // The note covers the bottom 30 px of the selector; while not visible its bounds do
            // nothing.
            note.setBounds (getLocalBounds().removeFromBottom (30));
        }

        juce::AudioDeviceSelectorComponent selector;
        juce::Label note;
    };
}

SettingsComponent::SettingsComponent (juce::AudioDeviceManager& dm)
    : deviceManager (dm)
{
    // Item id i + 1 stands for sampleRates[i], so these texts must keep that order.
    const char* rateTexts[] = { "11025 Hz", "22050 Hz", "44100 Hz", "48000 Hz", "88200 Hz", "96000 Hz", "192 kHz", "384 kHz" };
    for (int i = 0; i < 8; ++i)
        sampleRateBox.addItem (rateTexts[i], i + 1);

    qualityBox.addItem ("Quality: normal", 1);
    qualityBox.addItem ("Quality: higher", 2);
    qualityBox.addItem ("Quality: highest", 3);

    speedBox.addItem ("Speed: realtime", 1);
    speedBox.addItem ("Speed: faster", 2);
    speedBox.addItem ("Speed: still faster", 3);
    speedBox.addItem ("Speed: ultra", 4);

    auto& settings = *getAppProperties().getUserSettings();
    sampleRate = (float) AppSettings::readSampleRate (settings);
    quality = AppSettings::readQuality (settings);
    speed = AppSettings::readSpeed (settings);
    backgroundIndex = AppSettings::readBackgroundIndex (settings);
    separateProcess = AppSettings::readSeparateProcess (settings);

    // A stored rate missing from the list leaves the box with nothing selected. For example, 50000
    // passes readSampleRate's 10 … 1000000 check, so sampleRate stays 50000.
    for (int i = 0; i < 8; ++i)
        if (sampleRates[i] == (int) sampleRate)
            sampleRateBox.setSelectedId (i + 1, juce::dontSendNotification);

    // readQuality and readSpeed return only 1 … 3 and 1 … 4, which are ids that exist.
    qualityBox.setSelectedId (quality, juce::dontSendNotification);
    speedBox.setSelectedId (speed, juce::dontSendNotification);

    for (auto* box : { &sampleRateBox, &qualityBox, &speedBox })
    {
        box->addListener (this);
        addAndMakeVisible (box);
    }

    const char* schemeTexts[] = { "Blue BG", "Black BG", "Grey BG", "White BG" };
    for (int i = 0; i < 4; ++i)
    {
        auto& b = backgroundButtons[i];
        b.setButtonText (schemeTexts[i]);
        // Radio group 1 keeps one scheme pressed. The "index" property 1 … 4 is what buttonClicked
        // stores as backgroundIndex; a stored index outside 1 … 4 leaves none pressed.
        b.setRadioGroupId (1);
        b.setClickingTogglesState (true);
        b.getProperties().set ("index", i + 1);
        b.setToggleState (backgroundIndex == i + 1, juce::dontSendNotification);
        b.addListener (this);
        addAndMakeVisible (b);
    }

    // Same order as SettingsKeys::curveColours: slot 1 L/R, slot 2 L/R, hardware L/R.
    const char* colourTexts[] = { "Plugin #1 L", "Plugin #1 R", "Plugin #2 L", "Plugin #2 R", "Hardw. L", "Hardw. R" };
    for (int i = 0; i < 6; ++i)
    {
        colourButtons[i].setButtonText (colourTexts[i]);
        colourButtons[i].addListener (this);
        addAndMakeVisible (colourButtons[i]);

        // No notification, so changeListenerCallback does not run while the panel is being built.
        colourSelectors[i].setCurrentColour (curveColour (i), juce::dontSendNotification);
        colourSelectors[i].setSize (190, 170);
        colourSelectors[i].addChangeListener (this);
    }
    paintColourButtons();

    loadLastToggle.setSize (26, 26);
    // With the key missing the toggle starts on.
    loadLastToggle.setToggleState (settings.getBoolValue (SettingsKeys::loadLastLoadedPlugin, true), juce::dontSendNotification);
    loadLastToggle.addListener (this);
    addAndMakeVisible (loadLastToggle);

    separateProcessToggle.setSize (26, 26);
    separateProcessToggle.setTooltip ("Each plug-in runs in a process of its own: a crash or a hang ends only its slot");
    separateProcessToggle.setToggleState (separateProcess, juce::dontSendNotification);
    separateProcessToggle.addListener (this);
    addAndMakeVisible (separateProcessToggle);

    for (auto* b : { &saveButton, &audioSettingsButton })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }
}

SettingsComponent::~SettingsComponent()
{
    // The selectors are members destroyed after this body, so they are detached before the panel
    // they would call back into is gone.
    for (auto& selector : colourSelectors)
        selector.removeChangeListener (this);
}

void SettingsComponent::paintColourButtons()
{
    for (int i = 0; i < 6; ++i)
    {
        auto colour = curveColour (i);
        colourButtons[i].setColour (juce::TextButton::buttonColourId, colour);
        // contrasting (1.0f) picks the most contrasting text colour for the button colour.
        colourButtons[i].setColour (juce::TextButton::textColourOffId, colour.contrasting (1.0f));
        colourButtons[i].setColour (juce::TextButton::textColourOnId, colour.contrasting (1.0f));
        colourButtons[i].repaint();
    }
}

void SettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
    g.setColour (textColour);
    g.setFont (12.0f);
    // Labels take the y and height of their toggles, so they follow whatever resized gives them.
    g.drawText ("Load last plugin on start:",
                juce::Rectangle<int> (15, loadLastToggle.getY(), loadLastToggle.getX() - 5, loadLastToggle.getHeight()),
                juce::Justification::centred);
    g.drawText ("Run plug-ins in a separate process:",
                juce::Rectangle<int> (15, separateProcessToggle.getY(), separateProcessToggle.getX() - 5, separateProcessToggle.getHeight()),
                juce::Justification::centred);
}

void SettingsComponent::resized()
{
    auto w = getWidth();
    // Each row goes 10 px under the one above. Boxes sit at y 20, 50 and 80; the scheme buttons at
    // 110 and 140; the colour rows at 170, 200 and 230; and the load-last toggle at 260.
    auto below = [] (const juce::Component& c) { return c.getBottom() + 10; };

    sampleRateBox.setBounds (w / 2 - 100, 20, 200, 20);
    qualityBox.setBounds (w / 2 - 100, below (sampleRateBox), 200, 20);
    speedBox.setBounds (w / 2 - 100, below (qualityBox), 200, 20);

    auto& blue = backgroundButtons[0];
    auto& black = backgroundButtons[1];
    auto& grey = backgroundButtons[2];
    auto& white = backgroundButtons[3];
    blue.setBounds (40, below (speedBox), 100, 20);
    // Grey sits right of blue and black below it, so the grid is not in index order.
    grey.setBounds (blue.getRight() + 10, blue.getY(), 100, 20);
    black.setBounds (40, below (blue), 100, 20);
    white.setBounds (black.getRight() + 10, black.getY(), 100, 20);

    auto y = below (black);
    for (int row = 0; row < 3; ++row)
    {
        auto& left = colourButtons[row * 2];
        auto& right = colourButtons[row * 2 + 1];
        left.setBounds (40, y, 100, 20);
        right.setBounds (left.getRight() + 10, y, 100, 20);
        y = below (left);
    }

    // The toggle is centred (half of 26 is 13) on three quarters of the width: w = 400 gives x =
    // 287. The second toggle sits 30 px further right and 4 px under the first.
    loadLastToggle.setBounds ((int) ((float) w * 0.75f - 13.0f), y, 26, 26);
    separateProcessToggle.setBounds ((int) ((float) w * 0.75f - 13.0f) + 30, below (loadLastToggle) - 6, 26, 26);
    saveButton.setBounds (w / 2 - 50, below (separateProcessToggle), 100, 20);
    audioSettingsButton.setBounds (w / 2 - 75, below (saveButton), 150, 20);
}

void SettingsComponent::comboBoxChanged (juce::ComboBox* box)
{
    {
        // The lock covers only the field writes; the change message is sent after it is released,
        // and listeners read the values under getLock().
        const juce::ScopedLock sl (valueLock);

        if (box == &sampleRateBox)
        {
            auto id = sampleRateBox.getSelectedId();
            // Id 0, meaning nothing selected, leaves the rate unchanged.
            if (id >= 1 && id <= 8)
                sampleRate = (float) sampleRates[id - 1];
        }
        else if (box == &qualityBox)
        {
            quality = qualityBox.getSelectedId();
        }
        else if (box == &speedBox)
        {
            speed = speedBox.getSelectedId();
        }
    }

    sendChangeMessage();
}

void SettingsComponent::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
    {
        auto& settings = *getAppProperties().getUserSettings();
        // Holding the lock while writing keeps the stored rate, quality, speed, scheme and mode
        // from mixing old and new values.
        const juce::ScopedLock sl (valueLock);
        settings.setValue (SettingsKeys::sampleRate, (double) sampleRate);
        settings.setValue (SettingsKeys::quality, quality);
        settings.setValue (SettingsKeys::speed, speed);
        settings.setValue (SettingsKeys::backgroundColour, backgroundIndex);
        settings.setValue (SettingsKeys::separateProcess, separateProcess);

        for (int i = 0; i < 6; ++i)
            settings.setValue (SettingsKeys::curveColours[i], AppSettings::colourToSetting (curveColour (i)));

        getAppProperties().saveIfNeeded();
        return;
    }

    if (button == &audioSettingsButton)
    {
        showAudioSettings();
        return;
    }

    if (button == &separateProcessToggle)
    {
        {
            const juce::ScopedLock sl (valueLock);
            separateProcess = separateProcessToggle.getToggleState();
        }

        sendChangeMessage();
        return;
    }

    if (button == &loadLastToggle)
    {
        // Written to the settings at once, without "Save as default" and without a change message.
        getAppProperties().getUserSettings()->setValue (SettingsKeys::loadLastLoadedPlugin, loadLastToggle.getToggleState());
        return;
    }

    for (auto& b : backgroundButtons)
    {
        if (button == &b)
        {
            {
                const juce::ScopedLock sl (valueLock);
                // The "index" property set in the constructor, 1 … 4.
                backgroundIndex = (int) b.getProperties()["index"];
            }
            sendChangeMessage();
            return;
        }
    }

    for (int i = 0; i < 6; ++i)
    {
        if (button == &colourButtons[i])
        {
            // The call-out box shows the selector without owning it: the panel keeps it.
            juce::CallOutBox::launchAsynchronously (std::make_unique<SelectorHolder> (colourSelectors[i]),
                                                    button->getScreenBounds(), nullptr);
            return;
        }
    }
}

void SettingsComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Only the selector that changed writes its colour; Save stores curveColour later.
    for (int i = 0; i < 6; ++i)
        if (source == &colourSelectors[i])
            curveColour (i) = colourSelectors[i].getCurrentColour();

    paintColourButtons();
}

void SettingsComponent::showAudioSettings()
{
    // A second call replaces the earlier window, deleting it with its content and device selector.
    audioSettingsWindow = std::make_unique<SettingsWindow> (textColour);
    audioSettingsWindow->setContentOwned (new AudioSettingsContent (deviceManager), true);
    audioSettingsWindow->setTopLeftPosition (250, 250);
    audioSettingsWindow->setVisible (true);
}
