// Main of the in-process GUI tests (app and views): each run gets its own home folder, so the
// settings file and the log are the test's own, and a message manager for the components.
// Views with OpenGL and real windows need an X server (scripts/test.sh starts one).
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "app/AppGlobals.h"
#include <X11/Xlib.h>
#include <cstdlib>

namespace
{
    // A JUCE application installs an X error handler that logs and carries on; without it, a
    // request naming an atom that no window manager has created yet (bare Xvfb) would end the
    // process. The test process gets the same forgiving behaviour.
    int ignoreXError (Display*, XErrorEvent*) { return 0; }
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    auto home = juce::File::createTempFile ("klanquist-gui-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        XSetErrorHandler (ignoreXError);
        fillCurvePalette();
        result = RUN_ALL_TESTS();
    }

    home.deleteRecursively();
    return result;
}
