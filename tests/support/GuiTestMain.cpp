// Main of the in-process GUI tests (app and views): each run gets its own home folder, so the
// settings file and the log are the test's own, and a message manager for the components.
// Views with OpenGL and real windows need an X server (scripts/test.sh starts one).
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "app/AppGlobals.h"
#include <X11/Xlib.h>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace
{
    // A JUCE application installs an X error handler that logs and carries on; without it, a
    // request naming an atom that no window manager has created yet (bare Xvfb) would end the
    // process. The test process gets the same forgiving behaviour.
    int ignoreXError (Display*, XErrorEvent*) { return 0; }

    // Mesa unloads its OpenGL driver (llvmpipe's swrast_dri.so) when the last context goes,
    // before the leak checker runs at exit. What the driver keeps for its lifetime is then
    // reported from an unknown module that no suppression can name. Keeping the driver
    // loaded lets tests/support/lsan.supp name it; nothing of ours is hidden by this.
    int keepOpenGLDriverLoaded (dl_phdr_info* info, size_t, void*)
    {
        if (info->dlpi_name != nullptr && std::strstr (info->dlpi_name, "_dri.so") != nullptr)
            dlopen (info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);

        return 0;
    }

    /** Pins the driver after every test, in case a test's last context unloads it. */
    struct DriverPin : ::testing::EmptyTestEventListener
    {
        void OnTestEnd (const ::testing::TestInfo&) override  { dl_iterate_phdr (keepOpenGLDriverLoaded, nullptr); }
    };
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append (new DriverPin());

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
        dl_iterate_phdr (keepOpenGLDriverLoaded, nullptr);
    }

    home.deleteRecursively();
    return result;
}
