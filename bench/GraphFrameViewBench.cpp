// What one frame of a graph costs, from the first curve computed to the last pixel drawn,
// with the curves every frame recomputes (an engine has just written a block):
// graph_frame_attack_release_opengl_worst_ms: the dynamics view in Att/Rel mode with two live
// sources (four curves of the default bursts: 1, 2, 1 s at 44.1 kHz, 176400 points each, a
// 1 kHz sine), drawn with OpenGL on the render thread (Mesa's llvmpipe under Xvfb) into a
// viewport of the graph's size; the slowest of the frames after two warm-up frames.
// graph_frame_attack_release_software_worst_ms: the same frame painted with JUCE's software
// renderer, as the message thread does without OpenGL.
// graph_frame_oscilloscope_time_opengl_worst_ms / _software_worst_ms: the oscilloscope's time
// mode with two live sources at the largest quality (four curves of 65536 points).
// The OpenGL frames hold JUCE's message-manager lock in the program, the software frames are
// the message thread itself: either way they are what the GUI waits for. Wall clock, so a busy
// machine lengthens them; the median is printed alongside.
#include "tests/views/ReferenceEngine.h"
#include "testplugins/ReferencePluginBehaviour.h"
#include "render/OpenGLGraph.h"
#include "views/DynamicsComponent.h"
#include "views/OscilloscopeComponent.h"

#include <benchmark/benchmark.h>
#include <juce_opengl/juce_opengl.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

using namespace juce::gl;

namespace
{
    // As a JUCE application does: a request naming an atom no window manager has made yet
    // (bare Xvfb) is logged by X and ignored instead of ending the process.
    int ignoreXError (Display*, XErrorEvent*)   { return 0; }

    double now()
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    struct FrameFigures
    {
        std::map<std::string, std::pair<double, double>> worstAndMedian;

        ~FrameFigures()
        {
            for (auto& [name, figures] : worstAndMedian)
                std::printf ("figure graph_frame_%s_worst_ms %.2f ms\nfigure graph_frame_%s_median_ms %.2f ms\n",
                             name.c_str(), 1000.0 * figures.first, name.c_str(), 1000.0 * figures.second);
        }
    } figures;

    /** Draws a graph's frames with OpenGL in a window of its own, one on each request, and
        times each on the render thread from the call into the graph to glFinish. */
    class OpenGLFrameTimer : public juce::Component,
                             private juce::OpenGLRenderer
    {
    public:
        explicit OpenGLFrameTimer (OpenGLGraph& graphToDraw) : graph (graphToDraw)
        {
            XSetErrorHandler (ignoreXError);
            setSize (graph.getWidth(), graph.getHeight());
            setOpaque (true);
            context.setRenderer (this);
            context.setComponentPaintingEnabled (false);
            context.setContinuousRepainting (false);
            addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            setVisible (true);
            context.attachTo (*this);
        }

        ~OpenGLFrameTimer() override    { context.detach(); }

        /** One frame's duration in seconds; negative when no frame came within timeoutMs. */
        double drawFrame (int timeoutMs = 120000)
        {
            const int before = frames.load();
            context.triggerRepaint();
            const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

            while (frames.load() == before)
            {
                if (juce::Time::getMillisecondCounter() > deadline)
                    return -1.0;

                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            }

            return lastDuration.load();
        }

    private:
        void newOpenGLContextCreated() override {}
        void openGLContextClosing() override {}

        void renderOpenGL() override
        {
            juce::OpenGLHelpers::clear (juce::Colours::black);
            GLint viewport[4] = {};
            glGetIntegerv (GL_VIEWPORT, viewport);

            const auto start = now();
            graph.renderGraph (viewport[2], viewport[3]);
            glFinish();
            lastDuration = now() - start;
            ++frames;
        }

        OpenGLGraph& graph;
        juce::OpenGLContext context;
        std::atomic<int> frames { 0 };
        std::atomic<double> lastDuration { 0.0 };
    };

    /** The ring of an engine in Att/Rel mode as a 1 kHz sine through a unity plug-in leaves it:
        silence through the pre-roll, then the three bursts at their levels. */
    void fillRingWithBursts (AudioThread& engine)
    {
        const juce::ScopedLock sl (engine.signalLock);
        auto& ring = engine.attackReleaseBuffer;
        const int length = ring.getNumSamples();
        const double rate = engine.sampleRate;
        const int preRoll = (int) (engine.preRollSeconds * engine.sampleRate);
        double ends[3], levels[3], t = 0.0;

        for (int b = 0; b < 3; ++b)
        {
            t += engine.attackReleaseTimes[b].load();
            ends[b] = t;
            levels[b] = std::pow (10.0, engine.attackReleaseLevels[b].load() / 20.0);
        }

        for (int channel = 0; channel < ring.getNumChannels(); ++channel)
        {
            ring.clear (channel, 0, length);

            for (int i = 0; preRoll + i < length; ++i)
            {
                const double time = i / rate;
                const int b = time < ends[0] ? 0 : time < ends[1] ? 1 : 2;
                ring.setSample (channel, (preRoll + i) % length,
                                time < ends[2] ? levels[b] * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * time) : 0.0);
            }
        }
    }

    template <typename View>
    void graphFrames (benchmark::State& state, const std::string& name, int blockSize, bool bursts, bool useOpenGL)
    {
        View view;
        view.setSize (1000, 700);

        // The view's own graph stays off screen: OpenGL frames come from the timer's context,
        // software frames are painted here.
        view.setUseOpenGL (false);

        std::vector<std::unique_ptr<ReferenceEngine>> engines;
        const char* uris[] = { KQ_URI_GAIN, KQ_URI_TANH };

        for (int slot = 1; slot <= 2; ++slot)
        {
            engines.push_back (std::make_unique<ReferenceEngine> (uris[slot - 1], 0.0, 44100.0f, blockSize));

            if (! engines.back()->isValid() || ! engines.back()->startFor (view, slot))
            {
                state.SkipWithError ("no reference engine");
                return;
            }
        }

        if constexpr (std::is_same_v<View, DynamicsComponent>)
            if (bursts)
                view.modeSwitch->setToggleState (true, juce::sendNotificationSync);

        for (auto& e : engines)
        {
            e->engine->stopThread (5000);

            if (bursts)
                fillRingWithBursts (*e->engine);
        }

        auto& graph = *view.openGLGraph;
        std::unique_ptr<OpenGLFrameTimer> timer;

        if (useOpenGL)
            timer = std::make_unique<OpenGLFrameTimer> (graph);

        juce::Image image (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
        std::vector<double> durations;
        int frame = 0;

        for (auto _ : state)
        {
            // Stands for the block each engine writes next: the curves are computed anew.
            for (auto& e : engines)
                ++e->engine->blocksProcessed;

            double duration = 0.0;

            if (useOpenGL)
            {
                duration = timer->drawFrame();
            }
            else
            {
                image.clear (image.getBounds());
                juce::Graphics g (image);
                const auto start = now();
                graph.paint (g);
                duration = now() - start;
            }

            if (duration < 0.0)
            {
                state.SkipWithError ("no frame came");
                break;
            }

            if (++frame > 2)
                durations.push_back (duration);

            state.SetIterationTime (duration);
        }

        timer.reset();
        engines.clear();

        if (durations.empty())
            return;

        std::sort (durations.begin(), durations.end());
        const double worst = durations.back(), median = durations[durations.size() / 2];
        state.counters["worst_ms"] = 1000.0 * worst;
        state.counters["median_ms"] = 1000.0 * median;
        figures.worstAndMedian[name] = { worst, median };
    }

    void attackReleaseOpenGL (benchmark::State& s)   { graphFrames<DynamicsComponent> (s, "attack_release_opengl", 16384, true, true); }
    void attackReleaseSoftware (benchmark::State& s) { graphFrames<DynamicsComponent> (s, "attack_release_software", 16384, true, false); }
    void scopeTimeOpenGL (benchmark::State& s)       { graphFrames<OscilloscopeComponent> (s, "oscilloscope_time_opengl", 65536, false, true); }
    void scopeTimeSoftware (benchmark::State& s)     { graphFrames<OscilloscopeComponent> (s, "oscilloscope_time_software", 65536, false, false); }
}

BENCHMARK (attackReleaseOpenGL)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (22);
BENCHMARK (attackReleaseSoftware)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (22);
BENCHMARK (scopeTimeOpenGL)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (22);
BENCHMARK (scopeTimeSoftware)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (22);
