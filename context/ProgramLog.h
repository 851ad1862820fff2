#pragma once

#include <juce_core/juce_core.h>

/** The log file; created by the main content component, deleted by its destructor. */
extern juce::FileLogger* appLogger;

/** Opens the log (~/.config/QUIB/KlanquistLog.txt) with its welcome line, unless it is open,
    and gives the crash note (CrashNote) a descriptor of the same file for its last line. */
void openProgramLog (const juce::String& welcomeMessage);

/** Closes the log and the crash note's descriptor. */
void closeProgramLog();

/** Appends "<milliseconds since 1970> <message>" to the log file, if it is open. */
void writeLogLine (const juce::String& message);
