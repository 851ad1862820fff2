// Main of the view tests: each run gets its own home folder (settings file and log are the
// test's own) and a message manager; views with OpenGL need an X server (scripts/test.sh).
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <cstdlib>

#include "ReferenceEngine.h"
#include "app/AppGlobals.h"
#include "settings/AppSettings.h"

// Last: Xlib's macros (None, Status …) clash with JUCE names.
#include <X11/Xlib.h>

namespace
{
    // A JUCE application logs X errors and carries on; the test process does the same, so a
    // request about an atom no window manager has made (bare Xvfb) doesn't end it.
    int ignoreXError (Display*, XErrorEvent*) { return 0; }
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    auto home = juce::File::createTempFile ("klanquist-views-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        XSetErrorHandler (ignoreXError);

        // The curve colours the program reads from its settings at start-up (their static
        // defaults are built from JUCE colours that may not exist yet at static-init time).
        for (int i = 0; i < 6; ++i)
            curveColour (i) = AppSettings::defaultCurveColour (i);

        fillCurvePalette();
        result = RUN_ALL_TESTS();
        ReferenceEngine::releaseFormats();
    }

    home.deleteRecursively();
    return result;
}
