/*
 * Creates the single settings object on first call, moving an unreadable settings file aside
 * before JUCE opens it; every later call returns that same object.
 */
#include "settings/AppProperties.h"
#include "settings/AppSettings.h"
#include "context/ProgramLog.h"

juce::ApplicationProperties* appProperties = nullptr;

juce::ApplicationProperties& getAppProperties()
{
    if (appProperties == nullptr)
    {
        AppSettings::setAsideUnreadableFile (AppSettings::getSettingsFile());

        appProperties = new juce::ApplicationProperties();
        appProperties->setStorageParameters (AppSettings::makeOptions());
        writeLogLine ("appProperties created");
    }

    return *appProperties;
}
