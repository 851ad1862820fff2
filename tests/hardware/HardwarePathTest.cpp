// The hardware path against a real JACK server (dummy back end): the program's own outputs
// wired to its inputs, or through swh's amplifier hosted by jalv, and the faults a user meets.
#include <gtest/gtest.h>
#include "app/AppGlobals.h"
#include "app/HardwareSwitch.h"
#include "app/MainContentComponent.h"
#include "analysis/LinearCurves.h"
#include "engine/AudioThread.h"
#include "engine/HardwareCallbackProcessor.h"
#include "settings/SettingsKeys.h"
#include "views/ParentTabComponent.h"
#include "tests/app/GuiTestSupport.h"
#include "tests/hardware/JackTestServer.h"

#include <cmath>
#include <fstream>

namespace
{
    // Prefix of the program's own JACK ports (in_1, out_1, …) as the tests name them.
    const juce::String client = "JUCEJack:";

    // Checks the condition first and pumps the message loop between checks, so GUI callbacks run.
    // Returns true as soon as the condition holds and false once timeoutMs has passed without it.
    bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 30000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() >= deadline)
                return false;

            pumpMessages (20);
        }

        return true;
    }

    // Returns the app logger's file contents, or an empty string when there is no logger. The
    // tests search it for the engine's stop-timeout message.
    juce::String logText()
    {
        return appLogger != nullptr ? appLogger->getLogFile().loadFileAsString() : juce::String();
    }

    // On Linux each thread of the process has a directory under /proc/self/task, so this counts
    // live threads.
    int threadCount()
    {
        return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
    }

    double residentMegabytes()
    {
        std::ifstream statm ("/proc/self/statm");
        long pages = 0, resident = 0;
        statm >> pages >> resident;
        // The second field of statm is resident pages; for example 8192 pages of 4096 bytes give
        // 32 MB.
        return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
    }

    // The 1e9 defaults fail every threshold the tests use, so a Deviation that was never filled in
    // reads as not flat.
    struct Deviation
    {
        double magnitudeDb = 1.0e9;   // largest |dB| difference over the bins
        double phase = 1.0e9;         // largest |phase| in radians after latency compensation
    };

    /** The linear response of one engine channel, bins 1 … N/2 − 1, in dB. */
    std::vector<double> magnitudesDb (AudioThread& thread, int channel)
    {
        const juce::ScopedLock sl (thread.resultLock);
        const double* spectrum = thread.getOutputSpectrum (channel);
        const int half = thread.blockSize / 2;
        std::vector<double> result;

        // Bins 0 (DC) and N/2 are skipped. The real part of bin k is at k and its imaginary part
        // at half + k, and the 1e-300 keeps log10 finite when a bin is exactly zero.
        for (int k = 1; k < half; ++k)
            result.push_back (20.0 * std::log10 (std::hypot (spectrum[k], spectrum[half + k]) + 1.0e-300));

        return result;
    }

    /** How far the engine's channel is from a flat 0 dB, zero-phase response, with the phase
        compensated for the processor's reported latency the way the linear view does it. */
    Deviation deviationFromUnity (AudioThread& thread, int channel)
    {
        // Both maxima start from 0 here rather than from the 1e9 defaults.
        Deviation d { 0.0, 0.0 };

        for (auto db : magnitudesDb (thread, channel))
            d.magnitudeDb = juce::jmax (d.magnitudeDb, std::abs (db));

        // magnitudesDb releases the lock when it returns, so it is taken again before the spectrum
        // is read for the phase.
        const juce::ScopedLock sl (thread.resultLock);
        analysis::Curve phase;
        // The phase is compensated by the processor's reported latency, so a latency that is a few
        // samples off leaves a tilt across the bins.
        analysis::LinearCurves::computePhase (thread.getOutputSpectrum (channel), thread.blockSize,
                                              thread.processor->getLatencySamples(), phase);

        // The curve's y is in units of π, so it is scaled to radians here.
        for (auto& p : phase)
            d.phase = juce::jmax (d.phase, std::abs ((double) p.y * juce::MathConstants<double>::pi));

        return d;
    }
}

// Fixture that builds the main component on demand and collects warning boxes instead of showing
// them.
class HardwarePathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetSettings();
        // Each warning is stored as "title: message", which the tests match with startsWith and
        // contains.
        warningBoxHook = [this] (const juce::String& title, const juce::String& message) { warnings.push_back (title + ": " + message); };
    }

    void TearDown() override
    {
        // The component is destroyed while the hook still exists. The hook captures this, so it
        // has to be cleared before the fixture goes away.
        main.reset();
        warningBoxHook = nullptr;
        resetSettings();
    }

    /** The program as a user who once chose JACK's "system" device finds it. */
    void makeMain()
    {
        // The device setup goes into the user settings before the component is constructed, so it
        // is already there when the component starts.
        auto setup = juce::parseXML ("<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\"/>");
        getAppProperties().getUserSettings()->setValue (SettingsKeys::audioSettings, setup.get());
        main = std::make_unique<MainContentComponent>();
    }

    /** Clicks "Use hardware" and waits until the click has been handled. */
    void clickUseHardware()
    {
        // The click counts as handled when the processor appears or disappears, or when a new
        // warning arrives. A failed ASSERT here only returns from this helper, so callers check
        // the outcome with their own asserts.
        const bool wasOn = main->hardwareProcessor != nullptr;
        const auto warningsBefore = warnings.size();
        main->useHardwareButton.triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return (main->hardwareProcessor != nullptr) != wasOn || warnings.size() != warningsBefore; }));
    }

    /** Clicks the latency button and returns what it shows afterwards. */
    juce::String clickLatencyButton()
    {
        // The text is cleared first, so non-empty text can only be the answer to this click. On
        // timeout, whatever text is there, possibly empty, is returned.
        main->latencyButton.setButtonText ({});
        main->latencyButton.triggerClick();
        pumpUntil ([&] { return main->latencyButton.getButtonText().isNotEmpty(); });
        return main->latencyButton.getButtonText();
    }

    /** Takes the program's inputs off the dummy capture ports. */
    void unplugCapture (JackTestServer& server)
    {
        // Removes system:capture_1 → in_1 and system:capture_2 → in_2, so the dummy capture ports
        // do not feed the program's inputs.
        for (auto* n : { "1", "2" })
            server.disconnect (juce::String ("system:capture_") + n, client + "in_" + n);
    }

    void wireLoopBack (JackTestServer& server)
    {
        // Waits for in_2 because the program's ports are only known to exist once it is listed.
        // After that, each input is fed from the output of the same channel.
        ASSERT_TRUE (server.waitForPort (client + "in_2"));
        unplugCapture (server);
        ASSERT_TRUE (server.connect (client + "out_1", client + "in_1"));
        ASSERT_TRUE (server.connect (client + "out_2", client + "in_2"));
    }

    std::unique_ptr<MainContentComponent> main;
    std::vector<juce::String> warnings;
};

//==============================================================================
TEST_F (HardwarePathTest, LoopBackLatencyIsRepeatableAndTheCompensatedResponseIsFlat)
{
    JackTestServer server;
    ASSERT_TRUE (server.start (44100));
    makeMain();

    clickUseHardware();
    ASSERT_NE (main->hardwareProcessor, nullptr) << (warnings.empty() ? juce::String() : warnings.front());
    ASSERT_NE (main->hardwareThread, nullptr);
    EXPECT_TRUE (main->useHardwareButton.getToggleState());
    EXPECT_TRUE (main->latencyButton.isVisible());
    EXPECT_TRUE (main->pluginNameLabel.getText().endsWith (" + external hardware"));

    wireLoopBack (server);

    std::vector<juce::String> shown;
    // Ten measurements in a row must show the same text, which shows the latency is repeatable.
    for (int i = 0; i < 10; ++i)
        shown.push_back (clickLatencyButton());

    for (auto& text : shown)
        EXPECT_EQ (text, shown.front());

    ASSERT_TRUE (shown.front().startsWith ("Lat: ")) << shown.front();
    // For example, "Lat: 5120" gives 5120, which must equal the latency the processor reports to
    // the engine.
    const int latency = shown.front().fromFirstOccurrenceOf ("Lat: ", false, false).getIntValue();
    EXPECT_EQ (main->hardwareThread->processor->getLatencySamples(), latency);

    // The round trip on top of the exchange's lead is whole JACK periods here.
    const int roundTrip = latency - HardwareCallbackProcessor::getExchangeLead();
    EXPECT_GE (roundTrip, 0);
    EXPECT_LE (roundTrip, 4 * 1024);
    // The dummy server runs with 1024-sample periods (-p 1024 in JackTestServer), so the round
    // trip must be a whole number of periods, at most four.
    EXPECT_EQ (roundTrip % 1024, 0);
    std::cout << "loop-back latency " << latency << " samples (round trip " << roundTrip << ")" << std::endl;

    // A block measured after the compensation is flat and without phase at every bin, on both
    // channels (a one-sample error would tilt the phase by 2π·k/N).
    auto& engine = *main->hardwareThread;
    Deviation left, right;
    // Polls until both channels are within 0.01 dB and 1e-4 rad, or until the 30 s default
    // timeout. The last values are kept for the failure message.
    const bool flat = pumpUntil ([&]
    {
        left = deviationFromUnity (engine, 0);
        right = deviationFromUnity (engine, 1);
        return left.magnitudeDb < 0.01 && right.magnitudeDb < 0.01 && left.phase < 1.0e-4 && right.phase < 1.0e-4;
    });
    EXPECT_TRUE (flat) << "magnitude " << left.magnitudeDb << " / " << right.magnitudeDb
                       << " dB, phase " << left.phase << " / " << right.phase << " rad";

    // Switching off must release the processor and the engine, hide the latency button and remove
    // the name suffix. No warning may have appeared during the whole test.
    clickUseHardware();
    EXPECT_EQ (main->hardwareProcessor, nullptr);
    EXPECT_EQ (main->hardwareThread, nullptr);
    EXPECT_FALSE (main->latencyButton.isVisible());
    EXPECT_FALSE (main->pluginNameLabel.getText().contains ("external hardware"));
    EXPECT_TRUE (warnings.empty());
}

TEST_F (HardwarePathTest, GearStandInGivesTheCurvesOfTheSamePluginInSlotOne)
{
    // The test needs swh's amplifier bundle at this path, both for jalv and for loading into slot
    // one.
    juce::File bundle ("/usr/lib/lv2/amp-swh.lv2");
    ASSERT_TRUE (bundle.isDirectory()) << "swh-lv2 is not installed";

    JackTestServer server;
    ASSERT_TRUE (server.start (44100));
    // jalv hosts the same amplifier at −6 dB, so it plays the role of the external gear.
    ASSERT_TRUE (server.startAmplifier (-6.0)) << "jalv did not start";
    makeMain();

    clickUseHardware();
    ASSERT_NE (main->hardwareProcessor, nullptr) << (warnings.empty() ? juce::String() : warnings.front());
    ASSERT_TRUE (server.waitForPort (client + "in_1"));
    unplugCapture (server);
    // Only the left channel goes through the amplifier, so only channel 0 is compared below.
    ASSERT_TRUE (server.connect (client + "out_1", "Simple amplifier:input"));
    ASSERT_TRUE (server.connect ("Simple amplifier:output", client + "in_1"));

    const auto latencyText = clickLatencyButton();
    EXPECT_TRUE (latencyText.startsWith ("Lat: ")) << latencyText;
    std::cout << "latency through jalv: " << latencyText << std::endl;

    // Answers the format menu with item 1 instead of opening it.
    main->showFormatMenu = [] (juce::PopupMenu&) { return 1; };
    main->loadPluginFile (bundle, 1);
    ASSERT_NE (main->plugin1, nullptr) << (warnings.empty() ? juce::String() : warnings.front());

    juce::AudioProcessorParameter* gain = nullptr;
    juce::StringArray names;

    // Names are collected only for the failure message. The last parameter whose name contains
    // "gain" is the one used.
    for (auto* p : main->plugin1->getParameters())
    {
        names.add (p->getName (64));

        if (p->getName (64).containsIgnoreCase ("gain"))
            gain = p;
    }

    ASSERT_NE (gain, nullptr) << names.joinIntoString (", ");
    // (−6 + 70) / 140 ≈ 0.457 of the range, so slot one also runs at −6 dB.
    gain->setValue ((float) ((-6.0 + 70.0) / 140.0));   // the control spans −70 … +70 dB

    auto& hardware = *main->hardwareThread;
    auto& slot = *main->thread1;

    // Linear analysis (impulse): the left channel's magnitude at every bin.
    double worstDb = 1.0e9, slotLevel = 0.0;
    // Matches when no bin differs by 0.1 dB or more and the middle entry for slot one is within
    // 0.05 dB of −6 dB.
    const bool linearMatches = pumpUntil ([&]
    {
        auto h = magnitudesDb (hardware, 0);
        auto s = magnitudesDb (slot, 0);
        worstDb = 0.0;

        for (size_t k = 0; k < h.size(); ++k)
            worstDb = juce::jmax (worstDb, std::abs (h[k] - s[k]));

        // With N = 16384 the vector has 8191 entries, so index 4095 is bin 4096, a quarter of the
        // sample rate.
        slotLevel = s[s.size() / 2];
        return worstDb < 0.1 && std::abs (slotLevel + 6.0) < 0.05;
    });
    EXPECT_TRUE (linearMatches) << "largest difference " << worstDb << " dB, slot 1 at " << slotLevel << " dB";
    std::cout << "magnitude: largest hardware-slot difference " << worstDb << " dB over "
              << hardware.blockSize / 2 - 1 << " bins, slot 1 at " << slotLevel << " dB" << std::endl;

    // Harmonic analysis (sine): THD of both paths.
    main->tabs.setCurrentTabIndex (1);
    double thdHardware = 0.0, thdSlot = 0.0;
    // Tab 1 must put both engines in analysis mode 1. Both THD values must be finite, slot one's
    // below −60 dB, and the two within 0.5 dB of each other.
    const bool thdMatches = pumpUntil ([&]
    {
        thdHardware = hardware.getThd();
        thdSlot = slot.getThd();
        return hardware.getAnalysisMode() == 1 && slot.getAnalysisMode() == 1
            && std::isfinite (thdHardware) && std::isfinite (thdSlot) && thdSlot < -60.0
            && std::abs (thdHardware - thdSlot) < 0.5;
    });
    EXPECT_TRUE (thdMatches) << "THD hardware " << thdHardware << " dB, slot 1 " << thdSlot << " dB";
    std::cout << "THD: hardware " << thdHardware << " dB, slot 1 " << thdSlot << " dB" << std::endl;
}

//==============================================================================
TEST_F (HardwarePathTest, KillingTheServerWhileMeasuringStopsTheDeviceButNotTheProgram)
{
    JackTestServer server;
    ASSERT_TRUE (server.start (44100));
    makeMain();
    clickUseHardware();
    ASSERT_NE (main->hardwareProcessor, nullptr) << (warnings.empty() ? juce::String() : warnings.front());
    wireLoopBack (server);

    auto& engine = *main->hardwareThread;
    // A flat impulse response coming back shows that measuring is running before the server dies.
    ASSERT_TRUE (pumpUntil ([&] { return deviationFromUnity (engine, 0).magnitudeDb < 0.01; }))
        << "no impulse came back before the server was killed";

    // SIGKILL, as in a crash, so the server does not shut down cleanly.
    server.kill();

    // The program must notice the stop on its own and show deviceStoppedText. The device stops
    // while the engine thread keeps running, and a further click still reports the stopped device.
    EXPECT_TRUE (pumpUntil ([&] { return main->latencyButton.getButtonText() == HardwareSwitch::deviceStoppedText; }))
        << main->latencyButton.getButtonText();
    EXPECT_FALSE (main->hardwareProcessor->isDeviceRunning());
    EXPECT_TRUE (main->hardwareThread->isThreadRunning());
    EXPECT_EQ (clickLatencyButton(), HardwareSwitch::deviceStoppedText);

    // Switching off stops the engine within its limit: the processor is released, not kept
    // for an engine that would still use it.
    clickUseHardware();
    EXPECT_EQ (main->hardwareProcessor, nullptr);
    EXPECT_EQ (main->hardwareThread, nullptr);
    EXPECT_FALSE (logText().contains ("did not stop in time"));

    // The program carries on: a plug-in still loads and measures.
    main->showFormatMenu = [] (juce::PopupMenu&) { return 1; };
    // The same bundle loads into slot one with no server left, and its engine thread runs.
    main->loadPluginFile (juce::File ("/usr/lib/lv2/amp-swh.lv2"), 1);
    ASSERT_NE (main->thread1, nullptr);
    EXPECT_TRUE (main->thread1->isThreadRunning());
}

// One way switching on must fail: the server rate to start, the expected warning title, and the
// pieces of text its message must contain.
struct RefusalCase
{
    int serverRate;            // 0: no server at all
    const char* title;
    std::vector<const char*> messageParts;
};

class HardwareRefusalTest : public HardwarePathTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P (HardwareRefusalTest, UseHardwareExplainsAndStaysOff)
{
    const auto& c = GetParam();
    // Constructed even when no server is started. Its constructor points JACK clients at an unused
    // name and forbids them to start a server, so with rate 0 there is nothing to reach.
    JackTestServer server;

    if (c.serverRate > 0)
        ASSERT_TRUE (server.start (c.serverRate));

    makeMain();
    clickUseHardware();

    ASSERT_EQ (warnings.size(), 1u);
    EXPECT_TRUE (warnings.front().startsWith (c.title)) << warnings.front();

    for (auto* part : c.messageParts)
        EXPECT_TRUE (warnings.front().contains (part)) << warnings.front();

    EXPECT_FALSE (main->useHardwareButton.getToggleState());
    EXPECT_EQ (main->hardwareProcessor, nullptr);
    EXPECT_EQ (main->hardwareThread, nullptr);
    EXPECT_FALSE (main->latencyButton.isVisible());
    EXPECT_FALSE (main->pluginNameLabel.getText().contains ("external hardware"));
}

INSTANTIATE_TEST_SUITE_P (Faults, HardwareRefusalTest, ::testing::Values (
    RefusalCase { 0,     "No audio device", { "No audio device could be opened" } },
    RefusalCase { 48000, "Sample rates differ", { "runs at 48000 Hz", "44100 Hz" } }),
    [] (const ::testing::TestParamInfo<RefusalCase>& info)
    {
        // Test names may only hold letters, digits and underscores, giving "NoServer" and
        // "ServerAt48000".
        return info.param.serverRate == 0 ? std::string ("NoServer") : "ServerAt" + std::to_string (info.param.serverRate);
    });

//==============================================================================
TEST_F (HardwarePathTest, FiftyOnOffCyclesLeaveNothingBehind)
{
    JackTestServer server;
    ASSERT_TRUE (server.start (44100));
    makeMain();

    // One cycle first: the device is opened once and stays open.
    clickUseHardware();
    ASSERT_NE (main->hardwareProcessor, nullptr) << (warnings.empty() ? juce::String() : warnings.front());
    ASSERT_TRUE (server.waitForPort (client + "in_1"));
    clickUseHardware();
    ASSERT_EQ (main->hardwareProcessor, nullptr);

    // Baselines are taken after the first cycle, so the device that was opened once and kept open
    // does not count against the loop.
    const int threadsBefore = threadCount();
    const auto portsBefore = server.ports();
    const double memoryBefore = residentMegabytes();

    for (int i = 0; i < 50; ++i)
    {
        clickUseHardware();
        ASSERT_NE (main->hardwareProcessor, nullptr) << "cycle " << i;
        ASSERT_TRUE (main->pluginNameLabel.getText().endsWith (" + external hardware"));
        clickUseHardware();
        ASSERT_EQ (main->hardwareProcessor, nullptr) << "cycle " << i;
        ASSERT_FALSE (main->pluginNameLabel.getText().contains ("external hardware"));
    }

    // After fifty cycles there must be no extra threads or JACK ports, under 32 MB more resident
    // memory, no warnings, and no engine that outlived its stop limit.
    EXPECT_EQ (threadCount(), threadsBefore);
    EXPECT_EQ (server.ports(), portsBefore);
    EXPECT_LT (residentMegabytes() - memoryBefore, 32.0);
    EXPECT_TRUE (warnings.empty());
    EXPECT_FALSE (logText().contains ("did not stop in time"));
}
