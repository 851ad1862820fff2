#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The settings file; created once by getAppProperties, never replaced while the program runs. */
extern juce::ApplicationProperties* appProperties;

/** Creates the settings object if it doesn't exist yet (setting an unreadable file aside). */
juce::ApplicationProperties& getAppProperties();
