// Veltrop: the scanner worker. Started by the program's scanner with the coordinator's
// command line; started by hand it says what it is and exits.
#include "worker/ScanWorker.h"

#include <iostream>

int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ScanWorker worker;

    if (! worker.initialiseFromCommandLine (arguments.joinIntoString (" "), "Veltrop"))
    {
        std::cerr << "Veltrop is Klanquist's plug-in scanner; the program starts it when it scans." << std::endl;
        return 1;
    }

    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
