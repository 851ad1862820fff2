// The harmonic view's figures and curves against truths computed here from the reference
// plug-ins' own formulas: THD and THD+N of tanh from its Fourier series, SMPTE IMD of tanh
// from the two-tone signal evaluated in double precision, the stepped THD sweep of a
// double-precision pass-through, the gain sweep of the gain reference, a dash for a THD that
// cannot be measured and the reason for figures of a path that gave nothing to measure, result
// boxes that hold their whole text, and the text export against the measurer's file.
#include <gtest/gtest.h>

#include "testplugins/ReferencePluginBehaviour.h"
#include "ReferencePluginPaths.h"
#include "tests/views/ReferenceEngine.h"
#include "tests/views/ViewEngines.h"
#include "tests/views/ViewWindowFixture.h"
#include "tests/support/PollUntil.h"
#include "tests/cli/MeasureRun.h"
#include "app/Exporter.h"
#include "views/HarmonicAnalysisComponent.h"

#include <cmath>
#include <complex>
#include <functional>

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double tanhDrive = 2.0;   // the tanh reference's default drive

    /** Polls `condition` with the message loop running, for at most `seconds`. */
    bool waitFor (const std::function<bool()>& condition, double seconds = 120.0)
    {
        return TestPolling::pollUntilPumping (condition, (int) (seconds * 1000.0), 2);
    }

    /** The number in a result line after its colon ("THD (SW1) : -12.3 dB" gives -12.3). */
    double figureOf (const juce::String& line)
    {
        return line.fromLastOccurrenceOf (":", false, false).trim().getDoubleValue();
    }

    const juce::String dash (juce::CharPointer_UTF8 ("\xe2\x80\x93"));

    /** Sine coefficient b_k of the Fourier series of tanh(drive · sin θ), by the trapezoidal
        rule over one period, exact to rounding for this smooth periodic function. */
    double tanhSineCoefficient (int k, double drive)
    {
        const int m = 1 << 14;
        double sum = 0.0;

        for (int n = 0; n < m; ++n)
        {
            const double theta = 2.0 * pi * n / m;
            sum += std::tanh (drive * std::sin (theta)) * std::sin (k * theta);
        }

        return 2.0 * sum / m;
    }

    /** The engine built over the VST3 gain-delay reference, which keeps double precision. */
    struct DoublePrecisionEngine : ViewEngines::PluginFileEngine<juce::VST3PluginFormat>
    {
        DoublePrecisionEngine() : PluginFileEngine (KLANQUIST_REFERENCE_VST3_BUNDLE) {}
    };

    class HarmonicTab : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            view = std::make_unique<HarmonicAnalysisComponent>();
            view->setSize (1000, 700);
        }

        void TearDown() override
        {
            view.reset();
            engines.clear();
        }

        ReferenceEngine& start (const juce::String& uri, int slot = 1, double gainDb = 0.0)
        {
            engines.push_back (std::make_unique<ReferenceEngine> (uri, gainDb));
            auto& e = *engines.back();
            EXPECT_TRUE (e.isValid()) << e.error;
            EXPECT_TRUE (e.startFor (*view, slot));
            return e;
        }

        /** The first result box's lines, polled until `accept` takes them. */
        template <typename Accept>
        juce::StringArray waitForBox (Accept accept)
        {
            juce::StringArray lines;
            waitFor ([&]
            {
                auto boxes = view->getResultBoxes();
                lines = boxes.empty() ? juce::StringArray() : boxes.front().lines;
                return accept (lines);
            }, 60.0);
            return lines;
        }

        /** Switches the stepped sweep on and waits until every step has been measured. */
        bool runSteppedSweep (AudioThread& engine)
        {
            view->sweepSwitch->setToggleState (true, juce::sendNotificationSync);
            EXPECT_EQ (view->signalType.load(), SignalType::steppedSine);

            return waitFor ([&]
            {
                if (engine.frequencyTableRebuilding.load() || engine.getSignalType() != SignalType::steppedSine)
                    return false;

                const juce::ScopedLock sl (engine.resultLock);

                if (engine.sweepThd.isEmpty())
                    return false;

                for (auto v : engine.sweepThd)
                    if (v == AudioThread::notMeasuredDb)
                        return false;

                return true;
            }, 300.0);
        }

        std::vector<ExportedGraph> exportedGraphs()
        {
            std::vector<ExportedGraph> graphs;
            EXPECT_TRUE (MeasureRun::parseGraphs (Exporter::formatCurves (*view), graphs));
            return graphs;
        }

        std::unique_ptr<HarmonicAnalysisComponent> view;
        std::vector<std::unique_ptr<ReferenceEngine>> engines;
    };
}

TEST_F (HarmonicTab, TanhThdAndThdNAreTheFourierSeriesValues)
{
    // The engine's test tone: 371 periods per block at 44100 Hz and N = 16384 (998.6 Hz). Of
    // the odd harmonics of tanh(2 sin), those of order k with k · 371 < N/2 lie below Nyquist.
    const int bin = (int) (ReferenceEngine::blockSize * 1000.0 / ReferenceEngine::sampleRate);
    const double fundamental = tanhSineCoefficient (1, tanhDrive);
    double harmonics = 0.0;

    for (int k = 2; k * bin < ReferenceEngine::blockSize / 2; ++k)
        harmonics += std::pow (tanhSineCoefficient (k, tanhDrive), 2.0);

    const double thdTruth = 10.0 * std::log10 (harmonics / (fundamental * fundamental));

    // THD+N is the notched output against the fundamental: the same harmonics (the notch,
    // Q = 5 at the tone, lets the third harmonic through within 0.03 dB) and the plug-in's
    // float rounding, some 150 dB down. So its truth is the THD within 0.1 dB.
    start (KQ_URI_TANH);
    ASSERT_EQ (view->signalType.load(), SignalType::sine);

    auto near = [&] (const juce::StringArray& lines)
    {
        return lines.size() == 2 && std::abs (figureOf (lines[0]) - thdTruth) <= 0.1
                && std::abs (figureOf (lines[1]) - thdTruth) <= 0.1;
    };

    const auto lines = waitForBox (near);
    ASSERT_EQ (lines.size(), 2) << lines.joinIntoString (" | ");
    EXPECT_TRUE (lines[0].startsWith ("THD (SW1) : ")) << lines[0];
    EXPECT_TRUE (lines[1].startsWith ("THD+N (SW1): ")) << lines[1];
    EXPECT_TRUE (lines[0].endsWith (" dB")) << lines[0];
    EXPECT_NEAR (figureOf (lines[0]), thdTruth, 0.1) << lines[0];
    EXPECT_NEAR (figureOf (lines[1]), thdTruth, 0.1) << lines[1];
    std::cout << "[ measured ] tanh THD truth " << thdTruth << " dB, shown: " << lines.joinIntoString (" | ") << std::endl;
}

TEST_F (HarmonicTab, TanhSmpteImdIsTheSidebandSumOfTheTwoToneThroughTanh)
{
    // SMPTE two-tone: 60 Hz and 7 kHz as whole periods per block, the high tone 12 dB below
    // the low one (4:1). The truth passes that signal through the plug-in's formula
    // y = tanh(2 x) in double precision, takes the DFT at the carrier p2 and at the ten
    // sidebands p2 ± j·p1 on each side, and forms 100 · √(Σ sideband power) / |carrier|.
    const int n = ReferenceEngine::blockSize;
    const auto fs = (double) ReferenceEngine::sampleRate;
    const int p1 = (int) std::floor (60.0 * n / fs);
    const int p2 = (int) std::floor (7000.0 * n / fs);
    const double highTone = std::pow (10.0, -12.0 / 20.0);

    std::vector<double> y ((size_t) n);

    for (int i = 0; i < n; ++i)
        y[(size_t) i] = std::tanh (tanhDrive * (std::sin (2.0 * pi * p1 * i / n) + highTone * std::sin (2.0 * pi * p2 * i / n)));

    auto binPower = [&] (int k)
    {
        std::complex<double> sum;

        for (int i = 0; i < n; ++i)
            sum += y[(size_t) i] * std::polar (1.0, -2.0 * pi * (double) ((long long) k * i % n) / n);

        return std::norm (sum);
    };

    double sidebands = 0.0;

    for (int j = 1; j <= 10; ++j)
        sidebands += binPower (p2 + j * p1) + binPower (p2 - j * p1);

    const double imdTruth = 100.0 * std::sqrt (sidebands / binPower (p2));

    start (KQ_URI_TANH);
    view->imdToggle.setToggleState (true, juce::sendNotificationSync);
    ASSERT_EQ (view->signalType.load(), SignalType::smpte);
    ASSERT_EQ (view->showGain.load(), 1);

    const auto lines = waitForBox ([&] (const juce::StringArray& l)
    {
        return l.size() == 1 && std::abs (figureOf (l[0]) - imdTruth) <= 0.006;
    });

    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].startsWith ("IMD (SW1) (SMTPE): ")) << lines[0];
    EXPECT_TRUE (lines[0].endsWith (" %")) << lines[0];
    EXPECT_NEAR (figureOf (lines[0]), imdTruth, 0.006) << lines[0];
    std::cout << "[ measured ] tanh SMPTE IMD truth " << imdTruth << " %, shown: " << lines[0] << std::endl;
}

TEST_F (HarmonicTab, SteppedThdSweepOfADoublePrecisionPassThroughIsBelowMinus250Db)
{
    // The VST3 gain-delay at 0 dB processes in double: y[n] = x[n − 64]. A sine delayed by
    // whole samples has no harmonics; what the sweep reads is the rounding of double
    // arithmetic, about 300 dB down. (Through a float plug-in the floor would be float
    // rounding, near −150 dB, which is why this takes the double-precision path.)
    DoublePrecisionEngine e;
    ASSERT_NE (e.engine, nullptr) << "the VST3 reference did not load";
    ASSERT_EQ (e.plugin->getProcessingPrecision(), juce::AudioProcessor::doublePrecision);

    view->setFirstSlotThread (e.engine);
    e.engine->startThread();
    view->applyModeToThreads();
    ASSERT_TRUE (runSteppedSweep (*e.engine));

    auto graphs = exportedGraphs();
    ASSERT_EQ (graphs.size(), 2u) << "THD and aliasing over frequency";
    ASSERT_GT (graphs[0].points.size(), 50u);

    // A delay folds nothing: the aliasing curve has no point at any step.
    ASSERT_EQ (graphs[1].points.size(), graphs[0].points.size());

    for (auto [frequency, aliasing] : graphs[1].points)
        EXPECT_TRUE (std::isnan (aliasing)) << frequency << " Hz: " << aliasing;

    const auto nyquist = ReferenceEngine::sampleRate * 0.5;
    int measured = 0;
    double worst = -1000.0;

    for (auto [frequency, thd] : graphs[0].points)
    {
        // From a quarter of the rate on no harmonic lies below Nyquist: nothing to measure.
        if (frequency >= nyquist * 0.5)
        {
            EXPECT_TRUE (std::isnan (thd)) << frequency << " Hz: " << thd;
            continue;
        }

        ++measured;
        worst = std::max (worst, thd);
        EXPECT_LT (thd, -250.0) << frequency << " Hz";
    }

    EXPECT_GT (measured, 40);
    std::cout << "[ measured ] highest THD of the double pass-through: " << worst << " dB" << std::endl;
}

TEST_F (HarmonicTab, GainSweepOfTheGainReferenceReadsItsGainAtEveryStep)
{
    auto& e = start (KQ_URI_GAIN, 1, 6.0);
    view->imdToggle.setToggleState (true, juce::sendNotificationSync);
    ASSERT_TRUE (runSteppedSweep (*e.engine));
    ASSERT_EQ (view->signalType.load(), SignalType::steppedSine);

    // The gain axis runs ±10 dB.
    float x = 0.0f, top = 1.0f, bottom = -1.0f;
    view->toAxisValues (x, top);
    view->toAxisValues (x, bottom);
    EXPECT_FLOAT_EQ (top, 10.0f);
    EXPECT_FLOAT_EQ (bottom, -10.0f);

    auto graphs = exportedGraphs();
    ASSERT_EQ (graphs.size(), 2u) << "one gain curve per channel";

    for (auto& graph : graphs)
    {
        ASSERT_GT (graph.points.size(), 50u);

        for (auto [frequency, gain] : graph.points)
            EXPECT_NEAR (gain, 6.0, 0.01) << frequency << " Hz";
    }
}

TEST_F (HarmonicTab, ThdThatCannotBeMeasuredShowsADashNotZero)
{
    start (KQ_URI_TANH);

    // 15 kHz at 44.1 kHz lies above a quarter of the rate: no harmonic below Nyquist.
    view->frequencySlider.setValue (15000.0, juce::sendNotificationSync);

    // The engine refreshes its figures once a second: the first ones after the change may
    // still belong to the old tone.
    const auto lines = waitForBox ([&] (const juce::StringArray& l)
    {
        return l.size() == 2 && l[0].endsWith (dash) && l[1].endsWith (" dB") && figureOf (l[1]) < -5.0;
    });

    ASSERT_EQ (lines.size(), 2);
    EXPECT_EQ (lines[0], "THD (SW1) : " + dash);
    EXPECT_FALSE (lines[0].fromLastOccurrenceOf (":", false, false).containsAnyOf ("0123456789."));

    // The residual is still there to measure against the fundamental.
    EXPECT_TRUE (lines[1].endsWith (" dB")) << lines[1];
    EXPECT_LT (figureOf (lines[1]), -5.0) << lines[1];

    // Back below a quarter of the rate the figure comes back.
    view->frequencySlider.setValue (1000.0, juce::sendNotificationSync);
    const auto back = waitForBox ([&] (const juce::StringArray& l) { return l.size() == 2 && l[0].endsWith (" dB"); });
    ASSERT_EQ (back.size(), 2);
    EXPECT_TRUE (back[0].endsWith (" dB")) << back[0];
}

TEST_F (HarmonicTab, FigureTextIsADashForNothingAndNeverZero)
{
    struct Case { std::optional<double> value; int decimals; const char* unit; juce::String expected; };
    const Case cases[] = {
        { std::nullopt, 1, " dB", dash },
        { std::numeric_limits<double>::quiet_NaN(), 1, " dB", dash },
        { std::numeric_limits<double>::infinity(), 2, " %", dash },
        { -42.26, 1, " dB", "-42.3 dB" },
        { 12.345, 2, " %", "12.35 %" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (HarmonicAnalysisComponent::formatFigure (c.value, c.decimals, c.unit), c.expected);
}

TEST_F (HarmonicTab, ResultBoxesHoldTheirWholeTextInsideThePlot)
{
    // The box a real SMPTE measurement gives, then boxes with the longest texts a box can hold.
    start (KQ_URI_TANH);
    view->imdToggle.setToggleState (true, juce::sendNotificationSync);
    const auto measured = waitForBox ([] (const juce::StringArray& l) { return l.size() == 1 && l[0].endsWith (" %"); });
    ASSERT_EQ (measured.size(), 1);

    const auto notMeasured = juce::String ("not measured (output not finite)");
    const juce::StringArray cases[] = {
        measured,
        { "IMD (SW1) (SMTPE): 0.12 %" },
        { "IMD (SW2) (SMTPE): 123456.78 %" },
        { "IMD (HW) (SMTPE): " + notMeasured },
        { "THD (SW1) : -123.4 dB", "THD+N (SW1): -123.4 dB" },
        { "THD (HW) : " + notMeasured, "THD+N (HW): " + notMeasured },
    };

    const auto font = HarmonicAnalysisComponent::getResultBoxFont();
    const auto plot = view->graphArea.toFloat();

    for (int index = 0; index < 3; ++index)
    {
        for (const auto& lines : cases)
        {
            HarmonicAnalysisComponent::ResultBox box;
            box.lines = lines;
            const auto area = view->getResultBoxArea (box, index);
            SCOPED_TRACE (lines.joinIntoString (" | ").toStdString() + ", box " + std::to_string (index));

            for (const auto& line : lines)
                EXPECT_LE (font.getStringWidthFloat (line), area.getWidth() - 10.0f) << line;

            EXPECT_GE (area.getWidth(), 120.0f);
            EXPECT_GE (area.getHeight(), 20.0f * (float) lines.size());
            EXPECT_TRUE (plot.contains (area)) << area.toString();
            EXPECT_FLOAT_EQ (area.getRight(), plot.getRight() - 8.0f);
            EXPECT_FLOAT_EQ (area.getY(), plot.getY() + 10.0f + 45.0f * (float) index);
        }
    }

    ViewWindow::saveScreenshot (view->createComponentSnapshot (view->getLocalBounds(), false),
                                ViewWindow::screenshotFile ("harmonic-imd-box.png"));
}

TEST_F (HarmonicTab, FiguresOfAPathWithNothingToMeasureSayWhy)
{
    auto& e = start (KQ_URI_MONO_GAIN);
    auto& engine = *e.engine;
    const auto measured = [] (const juce::StringArray& l) { return l.size() == 2 && l[0].endsWith (" dB") && l[1].endsWith (" dB"); };
    ASSERT_EQ (waitForBox (measured).size(), 2);

    struct Case { const char* name; std::function<void()> make; const char* reason; };
    const Case cases[] = {
        // No tone in, so nothing out: every output sample is zero.
        { "silent output", [&] { engine.harmonicAmplitude = 0.0; }, "no output" },
        // NaN or infinity in the last block, marked as the engine does (stopped, so it stays).
        { "non-finite output", [&]
          {
              engine.stopThread (20000);
              engine.nonFiniteBlock = engine.blocksProcessed.load();
              engine.nonFiniteSamples = 12;
          }, "output not finite" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.make();

        const auto expected = juce::String ("not measured (") + c.reason + ")";
        const auto lines = waitForBox ([&] (const juce::StringArray& l) { return l.size() == 2 && l[0].endsWith (expected); });
        ASSERT_EQ (lines.size(), 2);
        EXPECT_EQ (lines[0], "THD (SW1) : " + expected);
        EXPECT_EQ (lines[1], "THD+N (SW1): " + expected);

        // And the box is wide enough to read it.
        const auto area = view->getResultBoxArea (HarmonicAnalysisComponent::ResultBox { lines, true }, 0);
        EXPECT_LE (HarmonicAnalysisComponent::getResultBoxFont().getStringWidthFloat (lines[1]), area.getWidth() - 10.0f);
        ViewWindow::saveScreenshot (view->createComponentSnapshot (view->getLocalBounds(), false),
                                    ViewWindow::screenshotFile (juce::String ("harmonic-not-measured-") + (c.reason[0] == 'n' ? "silent" : "non-finite") + ".png"));
    }
}

TEST_F (HarmonicTab, FrequencySliderSnapsToWholePeriodsBelowNyquist)
{
    struct Case { float rate; double chosen; int periods; };
    const Case cases[] = {
        { 44100.0f, 1000.0, 371 },          // 998.6 Hz
        { 44100.0f, 20000.0, 7430 },
        { 22050.0f, 20000.0, 8191 },        // above Nyquist: the highest bin below it
        { 22050.0f, 20.0, 15 },          // 18.8 Hz would lie below the slider's 20 Hz
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.chosen) + " Hz");
        TearDown();
        SetUp();
        engines.push_back (std::make_unique<ReferenceEngine> (KQ_URI_THRU, 0.0, c.rate));
        auto& e = *engines.back();
        ASSERT_TRUE (e.isValid()) << e.error;
        ASSERT_TRUE (e.startFor (*view, 1));

        // As after a tab change: the slider shows the engine's tone, then the user moves it.
        view->updateControlsFromThread();
        double reported = 0.0;
        view->onTestFrequencyChosen = [&] (double hz) { reported = hz; };
        view->frequencySlider.setValue (c.chosen, juce::sendNotificationSync);

        const double expectedHz = c.periods * (double) c.rate / ReferenceEngine::blockSize;
        EXPECT_EQ (e.engine->numOfSinePeriods.load(), c.periods);
        EXPECT_NEAR (view->frequencySlider.getValue(), expectedHz, 1e-9);
        EXPECT_NEAR (reported, expectedHz, 1e-9);
        EXPECT_LT (expectedHz, c.rate * 0.5);
    }
}

TEST_F (HarmonicTab, SweepLabelsClampAndKeepTheirOrder)
{
    auto& e = start (KQ_URI_THRU);
    view->updateControlsFromThread();
    view->f2Label.setText ("f2: 15000", juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (e.engine->sweep2DEnd.load(), 15000.0);

    struct Case { const char* typed; double start; const char* shown; };
    const Case cases[] = {
        { "5", 10.0, "f1: 10" },
        { "f1: 100", 100.0, "f1: 100" },
        { "20000", 14999.0, "f1: 14999" },
    };

    for (const auto& c : cases)
    {
        view->f1Label.setText (c.typed, juce::sendNotificationSync);
        EXPECT_DOUBLE_EQ (e.engine->sweep2DStart.load(), c.start) << c.typed;
        EXPECT_EQ (view->f1Label.getText(), c.shown) << c.typed;
    }

    view->f2Label.setText ("50", juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (e.engine->sweep2DEnd.load(), 14999.0 + 1.0);
}

TEST_F (HarmonicTab, TextExportEqualsTheMeasurerFile)
{
    struct Case { const char* uri; const char* analysis; bool imd; bool sweep; };
    const Case cases[] = {
        { KQ_URI_TANH, "thd", false, false },
        { KQ_URI_TANH, "imd", true, false },
        { KQ_URI_TANH, "thd-sweep", false, true },
        { KQ_URI_GAIN, "gain-sweep", true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.analysis);
        TearDown();
        SetUp();

        const auto run = MeasureRun::run ({ "--plugin", c.uri, "--lv2-path", KLANQUIST_REFERENCE_LV2_DIR,
                                            "--analysis", c.analysis, "--level-db", "0" });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        auto& e = start (c.uri);

        if (c.imd)
            view->imdToggle.setToggleState (true, juce::sendNotificationSync);

        if (c.sweep)
        {
            ASSERT_TRUE (runSteppedSweep (*e.engine));
        }
        else
        {
            ASSERT_TRUE (ViewEngines::waitForBlocks (*e.engine, 4, 120000));
        }

        const auto exported = exportedGraphs();
        ASSERT_EQ (exported.size(), run.graphs.size());
        ASSERT_FALSE (exported.empty());

        for (size_t g = 0; g < exported.size(); ++g)
        {
            EXPECT_EQ (exported[g].header, run.graphs[g].header);
            ASSERT_EQ (exported[g].points.size(), run.graphs[g].points.size());
            int differing = 0;

            for (size_t i = 0; i < exported[g].points.size(); ++i)
            {
                const auto [x, y] = exported[g].points[i];
                const auto [mx, my] = run.graphs[g].points[i];
                EXPECT_EQ (x, mx) << "point " << i;

                if (std::isnan (my))
                {
                    EXPECT_TRUE (std::isnan (y)) << "point " << i;
                }
                else if (std::abs (y - my) > 1.0e-3 && ++differing <= 5)
                    ADD_FAILURE() << "point " << i << " at " << x << ": " << y << " against " << my;
            }

            EXPECT_EQ (differing, 0);
        }
    }
}
