// Veltrop: the scanner worker. Started by the program's scanner with the coordinator's
// command line; started by a slot that runs its plug-in in a separate process with the
// hidden host option; started by hand it says what it is and exits.
#include "plugins/ChildProtocol.h"
#include "worker/PluginHostChild.h"
#include "worker/ScanWorker.h"

#include <iostream>

int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    if (arguments.size() == 3 && arguments[0] == ChildProtocol::hostOption)
    {
        PluginHostChild host (arguments[1].getIntValue(), arguments[2].getIntValue());

        if (! host.isValid())
            return 1;

        host.start();
        juce::MessageManager::getInstance()->runDispatchLoop();
        return 0;
    }

    ScanWorker worker;

    if (! worker.initialiseFromCommandLine (arguments.joinIntoString (" "), "Veltrop"))
    {
        std::cerr << "Veltrop is Klanquist's plug-in scanner; the program starts it when it scans." << std::endl;
        return 1;
    }

    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
