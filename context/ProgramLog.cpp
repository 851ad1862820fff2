#include "context/ProgramLog.h"
#include "context/CrashNote.h"

juce::FileLogger* appLogger = nullptr;

void openProgramLog (const juce::String& welcomeMessage)
{
    if (appLogger != nullptr)
        return;

    // The logger trims the file when it opens it: the descriptor is opened afterwards, on the
    // file that stays.
    appLogger = juce::FileLogger::createDefaultAppLogger ("QUIB", "KlanquistLog.txt", welcomeMessage, 128 * 1024);
    CrashNote::getInstance().openLog (appLogger->getLogFile());
}

void closeProgramLog()
{
    CrashNote::getInstance().closeLog();
    delete appLogger;
    appLogger = nullptr;
}

void writeLogLine (const juce::String& message)
{
    if (appLogger != nullptr)
        appLogger->logMessage (juce::String (juce::Time::currentTimeMillis()) + " " + message);
}
