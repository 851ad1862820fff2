// Veltrop: the scanner worker. Started by the program's scanner with the coordinator's
// command line; started by a slot that runs its plug-in in a separate process with the
// hidden host option; started by hand it says what it is and exits.
#include "plugins/ChildProtocol.h"
#include "worker/PluginHostChild.h"
#include "worker/ScanWorker.h"

#include <X11/Xlib.h>
#include <iostream>

namespace
{
    // A JUCE application installs an X error handler that logs and carries on; this worker is
    // no JUCE application, and Xlib's default handler would end the process over a harmless
    // request error (such as an atom a bare X server's window manager never made) while the
    // plug-in's window opens.
    int ignoreXError (Display*, XErrorEvent*) { return 0; }
}

int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    if (arguments.size() == 3 && arguments[0] == ChildProtocol::hostOption)
    {
        XSetErrorHandler (ignoreXError);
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
