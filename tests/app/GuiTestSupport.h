#pragma once

// Helpers of the in-process GUI tests: a settings file per test, and running the message loop.
#include <juce_gui_basics/juce_gui_basics.h>
#include "app/AppGlobals.h"
#include "settings/AppSettings.h"

/** Starts every test from a settings file holding exactly the given XML (or none). */
inline void resetSettings (const juce::String& fileContent = {})
{
    if (appProperties != nullptr)
    {
        appProperties->closeFiles();
        delete appProperties;
        appProperties = nullptr;
    }

    auto file = AppSettings::getSettingsFile();
    file.deleteFile();

    if (fileContent.isNotEmpty())
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (fileContent);
    }
}

inline juce::String settingsXml (std::initializer_list<std::pair<const char*, const char*>> values)
{
    juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
    for (auto& [key, value] : values)
        xml << "  <VALUE name=\"" << key << "\" val=\"" << value << "\"/>\n";
    return xml + "</PROPERTIES>\n";
}

inline void pumpMessages (int milliseconds = 50)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

inline juce::Colour pixelAt (juce::Component& c, int x, int y)
{
    return c.createComponentSnapshot ({ x, y, 1, 1 }, false).getPixelAt (0, 0);
}
