#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

/**
    The settings file and the validated reads of its keys.

    The file is a per-user JUCE properties file ("Klanquist.settings" in the folder "QUIB",
    JUCE's default place for these options: ~/QUIB on Linux). Reads never fail: a missing or
    unusable value gives the default.
*/
namespace AppSettings
{
    /** The options of the settings file. */
    juce::PropertiesFile::Options makeOptions();

    /** Where the settings file lives for the current user. */
    juce::File getSettingsFile();

    /** If the settings file exists but cannot be read as settings (corrupt XML, not a settings
        document), moves it aside to "<name>.unreadable" so that the next save, which writes
        defaults, destroys nothing the user might want back. Returns true if it moved a file.
        Call before the file is opened. An empty file is simply treated as having no keys. */
    bool setAsideUnreadableFile (const juce::File& settingsFile);

    /** "samplerate": default 44100; a value below 10 or above 1000000 is read as 44100. */
    double readSampleRate (const juce::PropertySet& settings);

    /** "quality": 1, 2 or 3 (default 1); anything else is read as 1. */
    int readQuality (const juce::PropertySet& settings);

    /** Block and FFT length of a quality: 2^(quality + 13). */
    int fftSizeForQuality (int quality) noexcept;

    /** "numofsineperiods": the test tone as whole periods per block at the stored rate and
        quality; missing, the count nearest below 1 kHz: (int) (blockSize · 1000 / sampleRate).
        Unvalidated: the caller clamps it to the block. */
    int readSinePeriods (const juce::PropertySet& settings, double sampleRate, int blockSize);

    /** "speed": 1 … 4 (default 4); anything else is read as 4. */
    int readSpeed (const juce::PropertySet& settings);

    /** "separateProcess": true or false (default false). */
    bool readSeparateProcess (const juce::PropertySet& settings);

    /** "childTimeoutSeconds": 0.1 … 600 (default 5); anything else is read as 5. */
    double readChildTimeoutSeconds (const juce::PropertySet& settings);

    /** "backgroundcolour": the colour-scheme index (default 1). */
    int readBackgroundIndex (const juce::PropertySet& settings);

    /** Default of each curve colour in path order: slot 1 L/R, slot 2 L/R, hardware L/R. */
    juce::Colour defaultCurveColour (int index);

    /** Curve colour with the given index (0 … 5), from its key or its default. */
    juce::Colour readCurveColour (const juce::PropertySet& settings, int index);

    /** How colours are stored: lowercase hex ARGB without leading zeros ("ffadd8e6"). */
    juce::String colourToSetting (juce::Colour colour);
}
