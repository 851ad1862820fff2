#include "MainContentComponent.h"
#include "AppGlobals.h"
#include "ColourScheme.h"
#include "StartSize.h"
#include "../settings/AppSettings.h"
#include "../settings/SettingsComponent.h"
#include "../settings/SettingsKeys.h"
#include "../settings/SettingsWindow.h"
#include "../views/LinearAnalysisComponent.h"
#include "../views/HarmonicAnalysisComponent.h"
#include "../views/HammersteinAnalysisComponent.h"
#include "../views/OscilloscopeComponent.h"
#include "../views/DynamicsComponent.h"
#include "../views/PerformanceComponent.h"

namespace
{
    const juce::String versionText = "2.3.0";
    const juce::Colour hardwareOnDark = juce::Colour (0xff006400).darker (0.4f);
    const juce::Colour hardwareOnLight (0xff90ee90);
}

//==============================================================================
MainContentComponent::MainContentComponent()
{
    sizeConstrainer.setMinimumWidth (1000);
    sizeConstrainer.setMaximumWidth (2000);
    sizeConstrainer.setFixedAspectRatio (4.0 / 3.0);

    if (appLogger == nullptr)
        appLogger = juce::FileLogger::createDefaultAppLogger ("QUIB", "KlanquistLog.txt", "Welcome to v" + versionText, 128 * 1024);

    auto& settings = *getAppProperties().getUserSettings();

    sampleRateSetting = (float) AppSettings::readSampleRate (settings);
    fftSize = AppSettings::fftSizeForQuality (AppSettings::readQuality (settings));
    ColourScheme::forIndex (AppSettings::readBackgroundIndex (settings), true).makeCurrent();

    for (int i = 0; i < 6; ++i)
        curveColour (i) = AppSettings::readCurveColour (settings, i);

    fillCurvePalette();

    setLookAndFeel (&lookAndFeel);
    getLookAndFeel().setDefaultSansSerifTypefaceName ("Lucida Grande");

    settingsPanel = std::make_unique<SettingsComponent> (deviceManager);
    useOpenGL = settings.getBoolValue (SettingsKeys::useOpenGL, true);

    for (auto* b : { &loadButton1, &unloadButton1, &muteButton1, &loadButton2, &unloadButton2, &muteButton2 })
    {
        addAndMakeVisible (b);
        b->addListener (this);
    }

    for (auto* mute : { &muteButton1, &muteButton2, &muteButtonHardware })
    {
        mute->setClickingTogglesState (true);
        mute->setColour (juce::TextButton::buttonOnColourId, juce::Colours::red);
    }

    useHardwareButton.setClickingTogglesState (true);
    useHardwareButton.setToggleState (false, juce::dontSendNotification);
    addAndMakeVisible (useHardwareButton);
    useHardwareButton.addListener (this);

    latencyButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    latencyButton.setColour (juce::TextButton::textColourOffId, gridColour);
    latencyButton.setColour (juce::TextButton::textColourOnId, gridColour.brighter (0.4f));
    addChildComponent (latencyButton);
    latencyButton.addListener (this);

    addAndMakeVisible (muteButtonHardware);
    muteButtonHardware.addListener (this);

    addAndMakeVisible (tabs);

    formatManager.addFormat (new juce::VSTPluginFormat());
    formatManager.addFormat (new juce::VST3PluginFormat());
    formatManager.addFormat (new juce::LV2PluginFormat());
    formatManager.addFormat (new juce::LADSPAPluginFormat());

    linearAnalysis = std::make_unique<LinearAnalysisComponent>();
    harmonicAnalysis = std::make_unique<HarmonicAnalysisComponent>();
    hammersteinAnalysis = std::make_unique<HammersteinAnalysisComponent>();
    oscilloscope = std::make_unique<OscilloscopeComponent>();
    dynamics = std::make_unique<DynamicsComponent>();
    performance = std::make_unique<PerformanceComponent>();

    const char* tabNames[] = { "LinearAnalysis", "HarmonicAnalysis", "Hammerstein", "Oscilloscope", "Dynamics", "Performance" };
    auto views = getViews();
    for (size_t i = 0; i < views.size(); ++i)
        tabs.addTab (tabNames[i], tabColour, views[i], false);

    tabs.setCurrentTabIndex (0, false);

    pluginNameLabel.setColour (juce::Label::textColourId, textColour);
    pluginNameLabel.setFont (18.0f * uiScale);
    pluginNameLabel.setJustificationType (juce::Justification::centred);
    pluginNameLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (pluginNameLabel);

    versionLabel.setColour (juce::Label::textColourId, textColour);
    versionLabel.setFont (9.0f * uiScale);
    addAndMakeVisible (versionLabel);

    for (auto* b : { tabs.settings.get(), tabs.camera.get(), tabs.pluginWindow.get(), tabs.parallelOrMinus.get(),
                     tabs.pluginList.get(), tabs.writeTextFile.get(), tabs.LROrMs.get() })
    {
        tabs.addAndMakeVisible (b);
        b->addListener (this);
    }

    settingsPanel->addChangeListener (this);
    settingsPanel->setSize (300, 400);

    if (auto xml = settings.getXmlValue (SettingsKeys::pluginList))
        knownPluginList.recreateFromXml (*xml);

    knownPluginList.addChangeListener (this);

    versionLabel.setText (versionText, juce::dontSendNotification);

    tabBarDepth = 50;
    resizer = std::make_unique<juce::ResizableCornerComponent> (this, &sizeConstrainer);
    addAndMakeVisible (resizer.get());

    tooltipWindow = std::make_unique<juce::TooltipWindow> (this);

    uiScale = (float) settings.getDoubleValue (SettingsKeys::scale, 1.0);
    juce::Rectangle<int> userArea;
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        userArea = display->userArea;

    auto size = computeStartSize (uiScale, userArea);
    setSize (size.x, size.y);

    applyButtonColours();
    writeLogLine ("Leave MainComponent constructor");
}

MainContentComponent::~MainContentComponent()
{
    setLookAndFeel (nullptr);
    settingsPanel->removeChangeListener (this);
    knownPluginList.removeChangeListener (this);

    for (auto* thread : { &thread1, &thread2, &hardwareThread })
        thread->reset();

    if (appProperties != nullptr)
    {
        // Without a device state (the device manager was never opened this run) the user's
        // stored set-up must survive: only a real state replaces it.
        if (auto state = deviceManager.createStateXml())
            appProperties->getUserSettings()->setValue (SettingsKeys::audioSettings, state.get());

        appProperties->saveIfNeeded();
    }

    tooltipWindow.reset();

    delete appLogger;
    appLogger = nullptr;
}

//==============================================================================
std::vector<ParentTabComponent*> MainContentComponent::getViews() const
{
    return { linearAnalysis.get(), harmonicAnalysis.get(), hammersteinAnalysis.get(),
             oscilloscope.get(), dynamics.get(), performance.get() };
}

ParentTabComponent* MainContentComponent::getCurrentView() const
{
    return dynamic_cast<ParentTabComponent*> (tabs.getCurrentContentComponent());
}

void MainContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
    g.setColour (textColour);
}

void MainContentComponent::resized()
{
    auto w = getWidth();
    auto h = getHeight();

    tabBarDepth = tabs.getTabBarDepth();
    uiScale = (float) w / 1000.0f;

    loadButton1.setBounds (5, 5, 150, tabBarDepth - 10);
    auto b = loadButton1.getHeight();
    auto y = loadButton1.getY();

    muteButton1.setBounds (loadButton1.getRight() + 3, y, b, b);
    unloadButton1.setBounds (muteButton1.getRight() + 3, y, b, b);
    loadButton2.setBounds (unloadButton1.getRight() + 10, y, 150, b);
    muteButton2.setBounds (loadButton2.getRight() + 3, y, b, b);
    unloadButton2.setBounds (muteButton2.getRight() + 3, y, b, b);
    useHardwareButton.setBounds (unloadButton2.getRight() + 10, y, 150, b);
    muteButtonHardware.setBounds (useHardwareButton.getRight() + 3, y, b, b);
    latencyButton.setBounds (muteButtonHardware.getRight() + 3, y, 90, 20);

    resizer->setBounds (w - 16, h - 16, 16, 16);
    tabs.setBounds (0, tabBarDepth, w, h - tabBarDepth);

    auto x = (int) ((float) w - 28.0f * uiScale);
    tabs.settings->setBounds (x, 0, 28, 28);
    for (auto* button : { tabs.LROrMs.get(), tabs.parallelOrMinus.get(), tabs.camera.get(),
                          tabs.pluginWindow.get(), tabs.pluginList.get() })
    {
        x = (int) ((float) x - 30.0f * uiScale);
        button->setBounds (x, 0, 28, 28);
    }
    x = (int) ((float) x - 30.0f * uiScale);
    tabs.writeTextFile->setBounds (x, 2, 28, 28);

    pluginNameLabel.setBounds ((int) (0.25f * (float) w), 2 * tabBarDepth, (int) (0.5f * (float) w), (int) (50.0f * uiScale));
    pluginNameLabel.setFont (18.0f * uiScale);
    versionLabel.setBounds ((int) (3.0f * uiScale), (int) ((float) h - 15.0f * uiScale), (int) (60.0f * uiScale), (int) (9.0f * uiScale));
    versionLabel.setFont (9.0f * uiScale);

    getAppProperties().getUserSettings()->setValue (SettingsKeys::scale, (double) uiScale);
    getAppProperties().saveIfNeeded();
}

void MainContentComponent::timerCallback()
{
    repaint();
}

//==============================================================================
void MainContentComponent::buttonClicked (juce::Button* button)
{
    auto* view = getCurrentView();

    if (button == &loadButton1)             loadPlugin (nullptr, 1, nullptr);
    else if (button == &loadButton2)        loadPlugin (nullptr, 2, nullptr);
    else if (button == &unloadButton1)      { unloadPlugin (1); muteButton1.setToggleState (false, juce::dontSendNotification); }
    else if (button == &unloadButton2)      { unloadPlugin (2); muteButton2.setToggleState (false, juce::dontSendNotification); }
    else if (button == &muteButton1)        { if (view != nullptr) view->showFirstSlot = ! muteButton1.getToggleState(); }
    else if (button == &muteButton2)        { if (view != nullptr) view->showSecondSlot = ! muteButton2.getToggleState(); }
    else if (button == &muteButtonHardware) { if (view != nullptr) view->showHardware = ! muteButtonHardware.getToggleState(); }
    else if (button == tabs.settings.get()) openSettingsWindow();
    else if (button == tabs.pluginList.get()) showPluginBrowser();
    else if (button == tabs.parallelOrMinus.get())
    {
        for (auto* v : getViews())
            v->showDifference = tabs.parallelOrMinus->getToggleState();
    }
}

void MainContentComponent::openSettingsWindow()
{
    if (! settingsOpened)
    {
        auto stored = getAppProperties().getUserSettings()->getXmlValue (SettingsKeys::audioSettings);
        deviceManager.initialise (2, 2, stored.get(), true, {}, nullptr);
        settingsOpened = true;
    }

    settingsWindow = std::make_unique<SettingsWindow> (juce::Colour (0xff555555));
    settingsWindow->setContentNonOwned (settingsPanel.get(), true);
    settingsWindow->setTopLeftPosition (150, 150);
    settingsWindow->setVisible (true);
}

void MainContentComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == settingsPanel.get())
    {
        applySettings();
    }
    else if (source == &knownPluginList)
    {
        if (auto xml = knownPluginList.createXml())
            getAppProperties().getUserSettings()->setValue (SettingsKeys::pluginList, xml.get());
    }
}

void MainContentComponent::applySettings()
{
    int backgroundIndex;
    {
        const juce::ScopedLock sl (settingsPanel->getLock());
        sampleRateSetting = settingsPanel->getSampleRate();
        fftSize = AppSettings::fftSizeForQuality (settingsPanel->getQuality());
        backgroundIndex = settingsPanel->getBackgroundIndex();
    }

    ColourScheme::forIndex (backgroundIndex, false).makeCurrent();
    applyButtonColours();

    for (int i = 0; i < tabs.getNumTabs(); ++i)
    {
        if (auto* view = dynamic_cast<ParentTabComponent*> (tabs.getTabContentComponent (i)))
            view->applyColourScheme();

        tabs.setTabBackgroundColour (i, tabColour);
    }

    latencyButton.setColour (juce::TextButton::textColourOnId, gridColour.brighter (0.4f));
    latencyButton.setColour (juce::TextButton::textColourOffId, gridColour);
    pluginNameLabel.setColour (juce::Label::textColourId, textColour);
    versionLabel.setColour (juce::Label::textColourId, textColour);

    repaint();
    sendChangeMessage();
}

void MainContentComponent::applyButtonColours()
{
    const bool white = backgroundColour == juce::Colours::white;

    for (auto* b : { &loadButton1, &loadButton2, &muteButton1, &muteButton2, &unloadButton1,
                     &unloadButton2, &useHardwareButton, &muteButtonHardware })
    {
        for (auto id : { juce::TextButton::buttonColourId, juce::TextButton::textColourOnId, juce::TextButton::textColourOffId })
        {
            if (white)
                b->setColour (id, id == juce::TextButton::buttonColourId ? juce::Colours::white : textColour);
            else
                b->setColour (id, lookAndFeel.findColour (id));
        }
    }

    useHardwareButton.setColour (juce::TextButton::buttonOnColourId, white ? hardwareOnLight : hardwareOnDark);
}

//==============================================================================
void MainContentComponent::viewShown (ParentTabComponent& view, const juce::String&)
{
    view.applyModeToThreads();
    view.updateControlsFromThread();
}

void MainContentComponent::loadPlugin (juce::PluginDescription*, int, juce::MemoryBlock*)
{
}

void MainContentComponent::unloadPlugin (int)
{
}

void MainContentComponent::updatePluginNameLabel()
{
    auto previous = pluginNameLabel.getText();
    juce::String text;

    if (plugin1 != nullptr)
        text = plugin1->getName();

    if (plugin2 != nullptr)
        text += "/" + plugin2->getName();

    if (previous.contains (" + external hardware"))
        text += " + external hardware";

    pluginNameLabel.setText (text, juce::dontSendNotification);
}

void MainContentComponent::showPluginBrowser()
{
}

void MainContentComponent::hidePluginBrowser()
{
}

void MainContentComponent::setUseOpenGL (bool shouldUseOpenGL)
{
    if (shouldUseOpenGL == useOpenGL)
        return;

    useOpenGL = shouldUseOpenGL;
    getAppProperties().getUserSettings()->setValue (SettingsKeys::useOpenGL, useOpenGL);
    getAppProperties().saveIfNeeded();
}
