#pragma once

#include <juce_core/juce_core.h>

/** The log file; created by the main content component, deleted by its destructor. */
extern juce::FileLogger* appLogger;

/** Appends "<milliseconds since 1970> <message>" to the log file, if it is open. */
void writeLogLine (const juce::String& message);
