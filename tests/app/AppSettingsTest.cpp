/*
 * These tests check how AppSettings reads stored values from a juce::PropertySet. Values out of
 * range, missing or unparsable fall back to defaults. Curve colours round-trip through hex
 * strings. The settings file is named after the program, and a file that cannot be parsed is
 * renamed aside. The default test-tone period count depends on the sample rate and block size.
 */
#include <gtest/gtest.h>
#include "settings/AppSettings.h"
#include "settings/SettingsKeys.h"

namespace
{
    // A property set holding a single key, so each case tests one stored value on its own.
    juce::PropertySet withValue (const char* key, const juce::String& value)
    {
        juce::PropertySet set;
        set.setValue (key, value);
        return set;
    }
}

struct SampleRateCase { const char* stored; double expected; };

class StoredSampleRate : public ::testing::TestWithParam<SampleRateCase> {};

TEST_P (StoredSampleRate, IsReadWithTheValidRange)
{
    auto set = withValue (SettingsKeys::sampleRate, GetParam().stored);
    EXPECT_EQ (AppSettings::readSampleRate (set), GetParam().expected);
}

// Rates from 10 Hz to 1 MHz inclusive are kept as stored, even fractional text such as "96000.0".
// Anything else, including text that does not parse, gives 44100.
INSTANTIATE_TEST_SUITE_P (Table, StoredSampleRate, ::testing::Values (
    SampleRateCase { "5", 44100.0 },          // below 10 Hz
    SampleRateCase { "2000000", 44100.0 },    // above 1 MHz
    SampleRateCase { "32000", 32000.0 },      // valid though not in the panel's list
    SampleRateCase { "10", 10.0 },
    SampleRateCase { "1000000", 1000000.0 },
    SampleRateCase { "96000.0", 96000.0 },
    SampleRateCase { "", 0.0 + 44100.0 },     // an empty value reads as 0: out of range
    SampleRateCase { "garbage", 44100.0 }));

TEST (StoredSampleRate, MissingKeyGivesDefault)
{
    juce::PropertySet empty;
    EXPECT_EQ (AppSettings::readSampleRate (empty), 44100.0);
}

struct QualityCase { const char* stored; int quality; int fftSize; };

class StoredQuality : public ::testing::TestWithParam<QualityCase> {};

// Quality q gives a block of 16384 · 2^(q − 1) samples.
TEST_P (StoredQuality, GivesBlockSize)
{
    auto set = withValue (SettingsKeys::quality, GetParam().stored);
    auto quality = AppSettings::readQuality (set);
    EXPECT_EQ (quality, GetParam().quality);
    EXPECT_EQ (AppSettings::fftSizeForQuality (quality), GetParam().fftSize);
}

// Only 1, 2 and 3 are accepted. Other values, 0 and 7 included, read as quality 1.
INSTANTIATE_TEST_SUITE_P (Table, StoredQuality, ::testing::Values (
    QualityCase { "1", 1, 16384 },
    QualityCase { "2", 2, 32768 },
    QualityCase { "3", 3, 65536 },
    QualityCase { "7", 1, 16384 },    // a value the panel never offers would ask for 2^20 samples
    QualityCase { "0", 1, 16384 }));

TEST (SettingsDefaults, EmptySettingsGiveTheDocumentedDefaults)
{
    juce::PropertySet empty;
    EXPECT_EQ (AppSettings::readQuality (empty), 1);
    EXPECT_EQ (AppSettings::readSpeed (empty), 4);
    EXPECT_EQ (AppSettings::readBackgroundIndex (empty), 1);

    // The six default curve colours, in the order of readCurveColour's index.
    const juce::uint32 expected[] = { 0xffadd8e6, 0xffee82ee, 0xff4848ff, 0xffff4848, 0xff90ee90, 0xfffa8072 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (AppSettings::readCurveColour (empty, i).getARGB(), expected[i]) << "colour " << i;
}

TEST (SettingsColours, AreStoredAsEightLowercaseHexDigitsAndReadBack)
{
    // Alpha comes first, so the colour is written as alpha, red, green and blue, each as two
    // lowercase hex digits.
    EXPECT_EQ (AppSettings::colourToSetting (juce::Colours::lightblue), "ffadd8e6");

    juce::PropertySet set;
    // Curve index 5 is read from the rightHWColour key, and the written string reads back as the
    // same ARGB value.
    set.setValue (SettingsKeys::rightHWColour, AppSettings::colourToSetting (juce::Colour (0xff012345)));
    EXPECT_EQ (AppSettings::readCurveColour (set, 5).getARGB(), 0xff012345u);
}

TEST (SettingsFileOptions, FollowTheProgramsNamesAndLinuxLocation)
{
    auto options = AppSettings::makeOptions();
    EXPECT_EQ (options.applicationName, "Klanquist");
    EXPECT_EQ (options.folderName, "QUIB");
    EXPECT_EQ (options.filenameSuffix, "settings");
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);

    // The file name is the application name plus the filename suffix, in a folder with the folder
    // name.
    auto file = AppSettings::getSettingsFile();
    EXPECT_EQ (file.getFileName(), "Klanquist.settings");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "QUIB");
}

class UnreadableSettingsFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only names an unused path. createDirectory then makes that path the
        // test's folder.
        folder = juce::File::createTempFile ("settings-test");
        folder.createDirectory();
        file = folder.getChildFile ("Klanquist.settings");
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder, file;
};

TEST_F (UnreadableSettingsFile, IsMovedAsideWithItsContent)
{
    // Truncated XML that cannot be parsed.
    file.replaceWithText ("<PROPERTIES><VALUE name=\"samplerate\" val=");
    EXPECT_TRUE (AppSettings::setAsideUnreadableFile (file));
    EXPECT_FALSE (file.exists());

    // The file keeps its content and gains the suffix ".unreadable".
    auto aside = folder.getChildFile ("Klanquist.settings.unreadable");
    ASSERT_TRUE (aside.existsAsFile());
    EXPECT_EQ (aside.loadFileAsString(), "<PROPERTIES><VALUE name=\"samplerate\" val=");
}

TEST_F (UnreadableSettingsFile, ValidAndEmptyFilesStayWhereTheyAre)
{
    // An empty file, a valid file and a missing file are all left alone, and each call returns
    // false.
    file.replaceWithText ("");
    EXPECT_FALSE (AppSettings::setAsideUnreadableFile (file));
    EXPECT_TRUE (file.exists());

    file.replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"quality\" val=\"2\"/></PROPERTIES>");
    EXPECT_FALSE (AppSettings::setAsideUnreadableFile (file));
    EXPECT_TRUE (file.existsAsFile());

    EXPECT_FALSE (AppSettings::setAsideUnreadableFile (folder.getChildFile ("missing.settings")));
}

//==============================================================================
TEST (StoredTestTone, IsAPeriodCountWithTheOneBelowOneKilohertzAsDefault)
{
    juce::PropertySet settings;
    // The default is the largest whole period count giving a tone below 1 kHz. At 44100 Hz over
    // 16384 samples, 371 periods give 998.6 Hz while 372 would give 1001.3 Hz. At 48000 Hz, 341
    // give 999.0 Hz. Over 65536 samples, 1486 give 999.95 Hz.
    EXPECT_EQ (AppSettings::readSinePeriods (settings, 44100.0, 16384), 371);
    EXPECT_EQ (AppSettings::readSinePeriods (settings, 48000.0, 16384), 341);
    EXPECT_EQ (AppSettings::readSinePeriods (settings, 44100.0, 65536), 1486);

    // A stored count replaces the default, even though it gives a tone far above 1 kHz.
    settings.setValue ("numofsineperiods", 1200);
    EXPECT_EQ (AppSettings::readSinePeriods (settings, 44100.0, 16384), 1200);
}
