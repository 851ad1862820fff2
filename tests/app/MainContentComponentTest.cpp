/*
 * Checks the main component in-process against a settings file that SetUp and TearDown delete, so
 * each test starts from defaults or from exactly the XML it writes. A test writes settings with
 * resetSettings before makeMain, because the component reads them while it is built. It then
 * inspects widgets, the shared globals (backgroundColour, textColour, uiScale, appProperties) or
 * the file on disk. To see what reached disk, a test destroys the component, calls saveIfNeeded
 * and rereads the file through a fresh PropertiesFile with the same options.
 */
#include <gtest/gtest.h>
#include "app/AppGlobals.h"
#include "app/MainContentComponent.h"
#include "settings/AppSettings.h"
#include "settings/SettingsComponent.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsWindow.h"
#include "views/ParentTabComponent.h"

#include "tests/app/GuiTestSupport.h"

class MainContentComponentTest : public ::testing::Test
{
protected:
    void SetUp() override { resetSettings(); }
    // The component is destroyed before resetSettings closes and deletes appProperties and removes
    // the file.
    void TearDown() override { main.reset(); resetSettings(); }

    void makeMain() { main = std::make_unique<MainContentComponent>(); }

    std::unique_ptr<MainContentComponent> main;
};

TEST_F (MainContentComponentTest, FirstStartShowsTheDefaultWindow)
{
    makeMain();

    // With no settings file the window opens at 1000 × 750, the base size that the scale and the
    // resize limits in the later tests refer to.
    EXPECT_EQ (main->getWidth(), 1000);
    EXPECT_EQ (main->getHeight(), 750);
    EXPECT_EQ (main->sampleRateSetting, 44100.0f);
    EXPECT_EQ (main->fftSize, 16384);
    EXPECT_EQ (backgroundColour.getARGB(), 0xff32435fu);
    // No timer and no audio thread: nothing is loaded or restored on a first start.
    EXPECT_FALSE (main->isTimerRunning());
    EXPECT_EQ (main->thread1, nullptr);

    juce::StringArray expectedTabs { "LinearAnalysis", "HarmonicAnalysis", "Hammerstein", "Oscilloscope", "Dynamics", "Performance" };
    EXPECT_EQ (main->tabs.getTabNames(), expectedTabs);
    EXPECT_EQ (main->tabs.getCurrentTabIndex(), 0);

    EXPECT_EQ (main->loadButton1.getButtonText(), "Load #1 (file)");
    EXPECT_EQ (main->loadButton2.getButtonText(), "Load #2 (file)");
    EXPECT_EQ (main->useHardwareButton.getButtonText(), "Use hardware");
    EXPECT_FALSE (main->latencyButton.isVisible());
    EXPECT_EQ (main->versionLabel.getText(), "2.3.0");

    // Each tab-bar icon button with the name and tooltip it must carry; all are 28 pixels wide and
    // need an image.
    struct { juce::DrawableButton* button; const char* name; const char* tooltip; } buttons[] = {
        { main->tabs.settings.get(),        "settings",        "Settings" },
        { main->tabs.camera.get(),          "camera",          "Make a screenshot" },
        { main->tabs.pluginWindow.get(),    "pluginWindow",    "Show/hide plugin window" },
        { main->tabs.parallelOrMinus.get(), "parallelOrMinus", "Switch between parallel or serial plugin analysis" },
        { main->tabs.pluginList.get(),      "pluginList",      "Show plugin list browser" },
        { main->tabs.writeTextFile.get(),   "writeTextFile",   "Write data to text file" },
        { main->tabs.LROrMs.get(),          "LROrMs",          "Switch between left/right and mid/side analysis" },
    };

    for (auto& b : buttons)
    {
        ASSERT_NE (b.button, nullptr);
        EXPECT_EQ (b.button->getName(), b.name);
        EXPECT_EQ (b.button->getTooltip(), b.tooltip);
        EXPECT_TRUE (b.button->isVisible());
        EXPECT_EQ (b.button->getWidth(), 28);
        EXPECT_NE (b.button->getNormalImage(), nullptr);
    }

    // the settings icon sits at the right end of the tab bar, the others 30 pixels apart
    EXPECT_EQ (main->tabs.settings->getX(), 1000 - 28);
    // 1000 − 28 − 30 = 942: LROrMs sits one 30-pixel step left of the settings icon.
    EXPECT_EQ (main->tabs.LROrMs->getX(), 1000 - 28 - 30);
    EXPECT_EQ (main->tabs.writeTextFile->getY(), 2);
}

TEST_F (MainContentComponentTest, BadStoredValuesFallBackAndTheRestOfTheFileSurvives)
{
    // Samplerate 2000000 is rejected and falls back to 44100, while quality 3 is accepted and
    // gives an FFT size of 65536 (16384 at the default quality 1).
    resetSettings (settingsXml ({ { "samplerate", "2000000" }, { "quality", "3" },
                                  { "lastOpenedDir", "/some/folder" }, { "pluginScanMode", "0" } }));
    makeMain();

    EXPECT_EQ (main->sampleRateSetting, 44100.0f);
    EXPECT_EQ (main->fftSize, 65536);

    // The component is destroyed first so that whatever it left in appProperties is flushed by
    // saveIfNeeded before the file is reread.
    main.reset();
    appProperties->saveIfNeeded();

    juce::PropertiesFile reread (AppSettings::getSettingsFile(), AppSettings::makeOptions());
    EXPECT_EQ (reread.getValue ("lastOpenedDir"), "/some/folder");
    EXPECT_EQ (reread.getValue ("pluginScanMode"), "0");
    EXPECT_EQ (reread.getValue ("samplerate"), "2000000");   // read as 44100, never rewritten
}

TEST_F (MainContentComponentTest, ScaleFollowsResizeAndIsRestoredAtTheNextStart)
{
    makeMain();
    main->setSize (1200, 900);
    // 1200 / 1000 = 1.2, the width over the base width.
    EXPECT_FLOAT_EQ (uiScale, 1.2f);
    EXPECT_DOUBLE_EQ (appProperties->getUserSettings()->getDoubleValue ("scale"), 1.2000000476837158);  // a float stored as double

    main.reset();
    // The new component reads scale 1.2 back and opens at 1000 × 1.2 by 750 × 1.2 = 1200 × 900.
    makeMain();
    EXPECT_EQ (main->getWidth(), 1200);
    EXPECT_EQ (main->getHeight(), 900);
}

TEST_F (MainContentComponentTest, ResizeCornerKeepsWidthAndAspectInRange)
{
    makeMain();
    auto& c = main->sizeConstrainer;

    juce::Rectangle<int> bounds (0, 0, 3000, 100);
    // 3000 is capped at 2000 wide, and the height becomes 1500 to keep the 4:3 aspect of 1000 ×
    // 750, ignoring the requested 100.
    c.checkBounds (bounds, main->getBounds(), { 0, 0, 10000, 10000 }, false, false, true, true);
    EXPECT_EQ (bounds.getWidth(), 2000);
    EXPECT_EQ (bounds.getHeight(), 1500);

    bounds = { 0, 0, 500, 300 };
    // A request below the minimum is raised to the base size 1000 × 750.
    c.checkBounds (bounds, main->getBounds(), { 0, 0, 10000, 10000 }, false, false, true, true);
    EXPECT_EQ (bounds.getWidth(), 1000);
    EXPECT_EQ (bounds.getHeight(), 750);
}

TEST_F (MainContentComponentTest, ChoosingASchemeRecoloursTheWindowAtOnce)
{
    makeMain();
    EXPECT_EQ (pixelAt (*main, 900, 5).getARGB(), 0xff32435fu);

    // Button index and stored value differ by one: button 1 ("Black BG") is saved as
    // backgroundcolour 2, as the save test shows. Blue runs last, so the loop ends on the default
    // scheme.
    struct { int button; juce::uint32 background; juce::uint32 text; } schemes[] = {
        { 1, 0xff000000, 0xffbdbdbf },   // "Black BG"
        { 2, 0xff555555, 0xffbdbdbf },   // "Grey BG"
        { 3, 0xffffffff, 0xff555555 },   // "White BG": dark grey text after a change
        { 0, 0xff32435f, 0xffbdbdbf },   // "Blue BG"
    };

    for (auto& s : schemes)
    {
        auto& button = main->settingsPanel->backgroundButtons[s.button];
        button.triggerClick();
        pumpMessages();

        EXPECT_EQ (backgroundColour.getARGB(), s.background) << button.getButtonText();
        EXPECT_EQ (textColour.getARGB(), s.text) << button.getButtonText();
        // Reading the pixel right after the message pump shows that the repaint happened at once,
        // not only that the globals changed.
        EXPECT_EQ (pixelAt (*main, 900, 5).getARGB(), s.background) << button.getButtonText();
        EXPECT_EQ (main->pluginNameLabel.findColour (juce::Label::textColourId).getARGB(), s.text);
    }
}

TEST_F (MainContentComponentTest, SaveAsDefaultWritesAllTenKeys)
{
    makeMain();
    auto& panel = *main->settingsPanel;

    panel.backgroundButtons[1].triggerClick();      // only the scheme changes
    pumpMessages();
    // The curve colour is set directly, without the panel; it reaches the file as
    // leftgraphcolour2, so saving writes current values, not only panel changes.
    curveColour (2) = juce::Colour (0xff102030);
    panel.saveButton.triggerClick();
    pumpMessages();

    juce::PropertiesFile reread (AppSettings::getSettingsFile(), AppSettings::makeOptions());
    // Ten keys: samplerate, quality, speed, backgroundcolour and six curve colours. All but the
    // scheme and slot 2's left colour keep their defaults.
    EXPECT_EQ (reread.getDoubleValue ("samplerate"), 44100.0);
    EXPECT_EQ (reread.getIntValue ("quality"), 1);
    EXPECT_EQ (reread.getIntValue ("speed"), 4);
    EXPECT_EQ (reread.getIntValue ("backgroundcolour"), 2);
    EXPECT_EQ (reread.getValue ("leftgraphcolour"), "ffadd8e6");
    EXPECT_EQ (reread.getValue ("rightgraphcolour"), "ffee82ee");
    EXPECT_EQ (reread.getValue ("leftgraphcolour2"), "ff102030");
    EXPECT_EQ (reread.getValue ("rightgraphcolour2"), "ffff4848");
    EXPECT_EQ (reread.getValue ("leftHWcolour"), "ff90ee90");
    EXPECT_EQ (reread.getValue ("rightHWcolour"), "fffa8072");
}

TEST_F (MainContentComponentTest, SettingsPanelShowsStoredValues)
{
    resetSettings (settingsXml ({ { "samplerate", "32000" }, { "quality", "2" }, { "speed", "1" },
                                  { "backgroundcolour", "3" }, { "loadLastLoadedPlugin", "0" } }));
    makeMain();
    auto& panel = *main->settingsPanel;

    EXPECT_EQ (panel.sampleRateBox.getSelectedId(), 0);     // 32000 is used but not in the list
    // The value is still used in full even though the box shows no selection.
    EXPECT_EQ (panel.getSampleRate(), 32000.0f);
    EXPECT_EQ (main->sampleRateSetting, 32000.0f);
    EXPECT_EQ (panel.qualityBox.getSelectedId(), 2);
    EXPECT_EQ (panel.speedBox.getSelectedId(), 1);
    EXPECT_TRUE (panel.backgroundButtons[2].getToggleState());   // "Grey BG" carries index 3
    EXPECT_FALSE (panel.loadLastToggle.getToggleState());

    panel.sampleRateBox.setSelectedId (4);                   // "48000 Hz"
    pumpMessages();
    EXPECT_EQ (main->sampleRateSetting, 48000.0f);
    // Quality id 3 chosen in the box gives the same FFT size, 65536, as a stored quality of 3.
    panel.qualityBox.setSelectedId (3);
    pumpMessages();
    EXPECT_EQ (main->fftSize, 65536);
}

TEST_F (MainContentComponentTest, SettingsWindowsOpenEvenWithoutSoundHardware)
{
    makeMain();
    // A settings click needs no audio device; the window is built from the click alone.
    main->tabs.settings->triggerClick();
    pumpMessages();

    ASSERT_NE (main->settingsWindow, nullptr);
    EXPECT_EQ (main->settingsWindow->getName(), "Settings");
    EXPECT_TRUE (main->settingsWindow->isOnDesktop());
    EXPECT_EQ (main->settingsPanel->getWidth(), 300);
    EXPECT_EQ (main->settingsPanel->getHeight(), 400);
    EXPECT_TRUE (main->settingsOpened);

    main->settingsPanel->audioSettingsButton.triggerClick();
    pumpMessages();
    ASSERT_NE (main->settingsPanel->audioSettingsWindow, nullptr);
    EXPECT_TRUE (main->settingsPanel->audioSettingsWindow->isOnDesktop());
    EXPECT_NE (main->settingsPanel->audioSettingsWindow->getContentComponent(), nullptr);

    // No messages are pumped: closing removes the window from the desktop at once.
    main->settingsPanel->audioSettingsWindow->closeButtonPressed();
    EXPECT_FALSE (main->settingsPanel->audioSettingsWindow->isOnDesktop());
}

TEST_F (MainContentComponentTest, StoredAudioSetupSurvivesARunThatNeverOpenedTheDevice)
{
    // The value is already XML-escaped because settingsXml pastes values into the attribute
    // without escaping.
    const char* stored = "&lt;DEVICESETUP deviceType=&quot;JACK&quot; audioOutputDeviceName=&quot;system&quot;/&gt;";
    resetSettings (settingsXml ({ { "AudioSettings", stored } }));
    makeMain();
    // The component is built and destroyed without opening a device, and the stored AudioSettings
    // must come through that unchanged.
    main.reset();
    appProperties->saveIfNeeded();

    juce::PropertiesFile reread (AppSettings::getSettingsFile(), AppSettings::makeOptions());
    auto xml = reread.getXmlValue ("AudioSettings");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("deviceType"), "JACK");
}

TEST_F (MainContentComponentTest, TabChangeCarriesTheMuteStates)
{
    makeMain();
    main->muteButton1.triggerClick();
    pumpMessages();
    // Muting slot 1 hides it in the current view only; the tab change below must pass the state
    // on.
    EXPECT_FALSE (main->getCurrentView()->showFirstSlot);

    // On the new view slot 1 stays hidden and slot 2 shown, and lastTabIndex records 1.
    main->tabs.setCurrentTabIndex (1);
    EXPECT_FALSE (main->getCurrentView()->showFirstSlot);
    EXPECT_TRUE (main->getCurrentView()->showSecondSlot);
    EXPECT_EQ (main->tabs.lastTabIndex, 1);
}

TEST_F (MainContentComponentTest, DifferenceToggleSwitchesAllViews)
{
    makeMain();
    main->tabs.parallelOrMinus->triggerClick();
    pumpMessages();

    // One click on parallelOrMinus turns on difference display in every view that getViews
    // returns, not only the visible one.
    for (auto* view : main->getViews())
        EXPECT_TRUE (view->showDifference);
}
