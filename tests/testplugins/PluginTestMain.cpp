// Test main for plug-in hosting: JUCE's plug-in formats need a message manager on the thread
// that runs the tests. With ChildInstantiation::childArgument the program instead becomes the
// child that instantiates one (possibly faulty) plug-in.
#include "tests/testplugins/ChildInstantiation.h"
#include "tests/testplugins/PluginHosting.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstring>

int main (int argc, char** argv)
{
    if (argc > 1 && std::strcmp (argv[1], ChildInstantiation::childArgument) == 0)
        return ChildInstantiation::runChild (argc, argv);

    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    const auto result = RUN_ALL_TESTS();
    PluginHosting::releaseLv2Format();
    return result;
}
