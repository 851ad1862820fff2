// Measures (does not judge) how the linear view draws with two engines running: frames per
// second of the graph, the whole process's CPU share, and each thread's share, so that the
// render thread can be seen next to the measurement threads. The engines run at "Speed:
// realtime" (1) unless another pace (1 … 4, 4 ultra) is given. Run under Xvfb, with
// LIBGL_ALWAYS_SOFTWARE=1 for Mesa's software rasteriser:
//     xvfb-run -a -s "-screen 0 1600x1200x24 +extension GLX" ./views_frame_rate [seconds] [opengl|software] [speed]
// The last line is "figure linear_view_two_engines_cpu <share> core", for bench comparisons.
#include <juce_gui_basics/juce_gui_basics.h>
#include <map>
#include <sys/resource.h>

#include "testplugins/ReferencePluginBehaviour.h"
#include "tests/views/ReferenceEngine.h"
#include "app/AppGlobals.h"
#include "render/OpenGLGraph.h"
#include "settings/AppSettings.h"
#include "views/LinearAnalysisComponent.h"

// Last: Xlib's macros clash with JUCE names.
#include <X11/Xlib.h>

namespace
{
    // As in the tests: log nothing and carry on when bare Xvfb lacks an atom a window manager makes.
    int ignoreXError (Display*, XErrorEvent*) { return 0; }

    /** CPU ticks used so far by each thread of this process, by thread name. */
    std::map<juce::String, long> threadTicks()
    {
        std::map<juce::String, long> ticks;

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        {
            const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
            const auto name = stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false)
                              + " [" + entry.getFile().getFileName() + "]";
            auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
            fields.removeEmptyStrings();
            ticks[name] = fields[11].getLargeIntValue() + fields[12].getLargeIntValue();   // utime + stime
        }

        return ticks;
    }

    double cpuSeconds()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return (double) usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + (double) usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
    }
}

int main (int argc, char** argv)
{
    const int seconds = argc > 1 ? juce::String (argv[1]).getIntValue() : 10;
    const bool openGL = ! (argc > 2 && juce::String (argv[2]) == "software");
    const int speed = argc > 3 ? juce::jlimit (1, 4, juce::String (argv[3]).getIntValue()) : 1;

    auto home = juce::File::createTempFile ("klanquist-frame-rate");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        XSetErrorHandler (ignoreXError);

        for (int i = 0; i < 6; ++i)
            curveColour (i) = AppSettings::defaultCurveColour (i);

        auto view = std::make_unique<LinearAnalysisComponent>();
        view->setSize (1000, 750);
        view->setUseOpenGL (openGL);

        juce::DocumentWindow window ("Klanquist frame rate", backgroundColour, 0);
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (view.get(), true);
        window.setVisible (true);

        {
            ReferenceEngine first (KQ_URI_GAIN, 6.0), second (KQ_URI_HAMMERSTEIN);
            first.startFor (*view, 1);
            second.startFor (*view, 2);
            first.engine->speed = speed;
            second.engine->speed = speed;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);

            const auto ticksBefore = threadTicks();
            const auto framesBefore = view->openGLGraph->getNumRenderedFrames();
            const auto cpuBefore = cpuSeconds();
            const auto start = juce::Time::getMillisecondCounterHiRes();

            juce::MessageManager::getInstance()->runDispatchLoopUntil (seconds * 1000);

            const auto wall = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
            const auto frames = view->openGLGraph->getNumRenderedFrames() - framesBefore;
            const auto ticksAfter = threadTicks();
            const auto tickRate = (double) sysconf (_SC_CLK_TCK);

            const auto processCores = (cpuSeconds() - cpuBefore) / wall;

            printf ("%s, %d s, two engines (gain, Hammerstein) at speed %d\n", openGL ? "OpenGL" : "software", seconds, speed);
            printf ("graph frames per second: %.1f\n", frames / wall);
            printf ("process CPU: %.0f %% of one core (%ld cores)\n", 100.0 * processCores, sysconf (_SC_NPROCESSORS_ONLN));

            for (auto& [name, after] : ticksAfter)
            {
                auto before = ticksBefore.count (name) ? ticksBefore.at (name) : 0L;
                auto share = 100.0 * (double) (after - before) / tickRate / wall;
                if (share >= 1.0)
                    printf ("  %-40s %5.1f %%\n", name.toRawUTF8(), share);
            }

            printf ("figure linear_view_two_engines_cpu %.3f core\n", processCores);
            fflush (stdout);

            view->setFirstSlotThread ({});
            view->setSecondSlotThread ({});
        }

        ReferenceEngine::releaseFormats();
    }

    home.deleteRecursively();
    return 0;
}
