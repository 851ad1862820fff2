/*
 * Builds the options JUCE uses to locate and store the settings file and reads single settings
 * from a property set, each reader returning a default when the key is missing and most also when
 * the stored value falls outside their accepted range. setAsideUnreadableFile runs before the
 * settings object exists, so a file that is not a PROPERTIES XML document never reaches the
 * readers.
 */
#include "settings/AppSettings.h"
#include "settings/SettingsKeys.h"
#include "analysis/SinePeriods.h"

namespace AppSettings
{

juce::PropertiesFile::Options makeOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Klanquist";
    options.filenameSuffix = "settings";
    options.folderName = "QUIB";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

juce::File getSettingsFile()
{
    return makeOptions().getDefaultFile();
}

bool setAsideUnreadableFile (const juce::File& settingsFile)
{
    if (! settingsFile.existsAsFile() || settingsFile.getSize() == 0)
        return false;

    // JUCE writes XML with a PROPERTIES root; its binary formats start with a magic number
    // that we never write, so anything that isn't such a document is unreadable to us.
    if (auto xml = juce::parseXML (settingsFile))
        if (xml->hasTagName ("PROPERTIES"))
            return false;

    // substring (1) drops the leading dot, so a file named x.settings becomes
    // x.settings.unreadable; an earlier set-aside file of that name is deleted first.
    auto aside = settingsFile.withFileExtension (settingsFile.getFileExtension().substring (1) + ".unreadable");
    aside.deleteFile();
    return settingsFile.moveFileTo (aside);
}

double readSampleRate (const juce::PropertySet& settings)
{
    auto rate = settings.getDoubleValue (SettingsKeys::sampleRate, 44100.0);

    // NaN needs its own test because both range comparisons are false for it; any such rate falls
    // back to 44100 Hz.
    if (rate > 1000000.0 || rate < 10.0 || std::isnan (rate))
        rate = 44100.0;

    return rate;
}

int readQuality (const juce::PropertySet& settings)
{
    auto quality = settings.getIntValue (SettingsKeys::quality, 1);
    return (quality >= 1 && quality <= 3) ? quality : 1;
}

int fftSizeForQuality (int quality) noexcept
{
    // readQuality keeps quality within 1 to 3, giving 1 << 14 = 16384 up to 1 << 16 = 65536.
    return 1 << (quality + 13);
}

int readSinePeriods (const juce::PropertySet& settings, double sampleRate, int blockSize)
{
    // Without a positive sample rate no default count can be derived, so one period is used.
    const int fallback = sampleRate > 0.0 ? SinePeriods::defaultCount (sampleRate, blockSize) : 1;
    return settings.getIntValue (SettingsKeys::numOfSinePeriods, fallback);
}

int readSpeed (const juce::PropertySet& settings)
{
    auto speed = settings.getIntValue (SettingsKeys::speed, 4);
    return (speed >= 1 && speed <= 4) ? speed : 4;
}

int readBackgroundIndex (const juce::PropertySet& settings)
{
    return settings.getIntValue (SettingsKeys::backgroundColour, 1);
}

juce::Colour defaultCurveColour (int index)
{
    switch (index)
    {
        case 0:  return juce::Colours::lightblue;
        case 1:  return juce::Colours::violet;
        case 2:  return juce::Colours::blue.brighter (0.4f);
        case 3:  return juce::Colours::red.brighter (0.4f);
        case 4:  return juce::Colours::lightgreen;
        default: return juce::Colours::salmon;
    }
}

juce::Colour readCurveColour (const juce::PropertySet& settings, int index)
{
    // The key index is clamped to the six stored colours, while the default uses the unclamped
    // index, so any index above 4 gets salmon.
    auto key = SettingsKeys::curveColours[juce::jlimit (0, 5, index)];

    if (! settings.containsKey (key))
        return defaultCurveColour (index);

    return juce::Colour::fromString (settings.getValue (key));
}

juce::String colourToSetting (juce::Colour colour)
{
    // ARGB as hex text, the form Colour::fromString reads back.
    return juce::String::toHexString ((int) colour.getARGB());
}

} // namespace AppSettings

bool AppSettings::readSeparateProcess (const juce::PropertySet& settings)
{
    return settings.getBoolValue (SettingsKeys::separateProcess, false);
}

double AppSettings::readChildTimeoutSeconds (const juce::PropertySet& settings)
{
    const auto seconds = settings.getDoubleValue (SettingsKeys::childTimeoutSeconds, 5.0);
    // Timeouts outside 0.1 to 600 seconds revert to 5 seconds.
    return seconds >= 0.1 && seconds <= 600.0 ? seconds : 5.0;
}
