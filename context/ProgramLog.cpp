#include "context/ProgramLog.h"

juce::FileLogger* appLogger = nullptr;

void writeLogLine (const juce::String& message)
{
    if (appLogger != nullptr)
        appLogger->logMessage (juce::String (juce::Time::currentTimeMillis()) + " " + message);
}
