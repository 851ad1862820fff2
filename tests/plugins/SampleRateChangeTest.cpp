// A LADSPA plug-in learns the sample rate only when it is instantiated: after the settings
// panel changes the rate, a first-order low-pass with its corner in Hz must give the
// closed-form response of the new rate, with the corner the user set kept. In the real
// window, in process and in a separate process.
#include "tests/plugins/SeparateProcessTestSupport.h"
#include "settings/SettingsComponent.h"

#include <cmath>
#include <complex>

using namespace PluginTestSupport;
using namespace SeparateProcessTestSupport;

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // The fixture's corner control: linear from 100 Hz to 19900 Hz (its port hints).
    constexpr float cornerControl = 0.1f;
    constexpr double cornerHz = 100.0 + 0.1 * (19900.0 - 100.0);

    juce::PluginDescription lowPass()
    {
        return ladspa (juce::File (KLANQUIST_LOW_PASS_LADSPA_FILE), 0, "Klanquist Fixture Low Pass");
    }

    /** The bilinear first-order low-pass with a prewarped corner: |H|² = 1 / (1 + (tan(πf/fs) / tan(πfc/fs))²). */
    double closedFormDb (double f, double fc, double fs)
    {
        const auto ratio = std::tan (pi * f / fs) / std::tan (pi * fc / fs);
        return -10.0 * std::log10 (1.0 + ratio * ratio);
    }

    /** The engine's last impulse response (channel 0) at f, in dB against its response at DC
        (a low-pass passes DC unchanged, whatever the impulse's height). */
    double measuredDb (AudioThread& thread, double f)
    {
        const juce::ScopedLock sl (thread.resultLock);
        std::complex<double> atF, atDc;

        for (int n = 0; n < thread.blockSize; ++n)
        {
            atF += thread.outputLeft[n] * std::polar (1.0, -2.0 * pi * f * n / thread.sampleRate);
            atDc += thread.outputLeft[n];
        }

        return 20.0 * std::log10 (std::abs (atF) / std::abs (atDc));
    }

    const double frequencies[] = { 1000.0, 5000.0, 12000.0, 20000.0 };
}

class SampleRateChangeTest : public SeparateProcessSlotsTest,
                             public ::testing::WithParamInterface<bool>
{
protected:
    void startAt44k()
    {
        resetSettings (settingsWithList ({ { "separateProcess", GetParam() ? "1" : "0" },
                                           { "childTimeoutSeconds", "60" },
                                           { "loadLastLoadedPlugin", "0" },
                                           { "samplerate", "44100" } }));
        ui = std::make_unique<PluginTestSupport::MainWindow>();
        ui->main->childWorker = juce::File (KLANQUIST_WORKER_PATH);
        ASSERT_EQ (main().separateProcess, GetParam());
    }

    /** Waits until slot 1 runs an engine at this rate that has measured a few blocks since. */
    std::shared_ptr<AudioThread> engineAt (double rate)
    {
        std::shared_ptr<AudioThread> engine;
        pollUntilPumping ([&]
        {
            engine = main().thread1;
            return main().plugin1 != nullptr && engine != nullptr && engine->sampleRate == (float) rate
                   && main().pendingLoad1 == nullptr;
        }, 60000);

        if (engine == nullptr || engine->sampleRate != (float) rate || ! keepsMeasuring (engine))
            return nullptr;

        return engine;
    }

    void expectClosedForm (AudioThread& engine, double rate)
    {
        for (auto f : frequencies)
            EXPECT_NEAR (measuredDb (engine, f), closedFormDb (f, cornerHz, rate), 0.05)
                << f << " Hz at " << rate << " Hz (" << (GetParam() ? "separate process" : "in process") << ")";
    }
};

TEST_P (SampleRateChangeTest, TheLowPassFollowsTheRateChosenInTheSettingsPanel)
{
    startAt44k();
    ASSERT_NE (loadAndWait (lowPass(), 1), nullptr);
    ASSERT_FALSE (main().plugin1->getParameters().isEmpty());
    main().plugin1->getParameters()[0]->setValue (cornerControl);

    // Truth first at the rate the plug-in was made at.
    auto engine = engineAt (44100.0);
    ASSERT_NE (engine, nullptr);
    ASSERT_TRUE (keepsMeasuring (engine));
    expectClosedForm (*engine, 44100.0);

    // 48 kHz chosen in the panel's box, as a click on it does.
    main().settingsPanel->sampleRateBox.setSelectedId (4);
    ASSERT_TRUE (pollUntilPumping ([&] { return main().thread1 != engine; }, 60000));
    engine = engineAt (48000.0);
    ASSERT_NE (engine, nullptr);
    EXPECT_EQ (main().plugin1->getSampleRate(), 48000.0);
    EXPECT_NEAR (main().plugin1->getParameters()[0]->getValue(), cornerControl, 1e-6) << "the corner the user set stays";
    expectClosedForm (*engine, 48000.0);

    // And back.
    main().settingsPanel->sampleRateBox.setSelectedId (3);
    ASSERT_TRUE (pollUntilPumping ([&] { return main().thread1 != engine; }, 60000));
    engine = engineAt (44100.0);
    ASSERT_NE (engine, nullptr);
    expectClosedForm (*engine, 44100.0);

    EXPECT_TRUE (warnings.isEmpty()) << warnings.joinIntoString ("\n");
}

namespace
{
    std::string modeName (const ::testing::TestParamInfo<bool>& mode)
    {
        return mode.param ? "SeparateProcess" : "InProcess";
    }
}

INSTANTIATE_TEST_SUITE_P (InProcessAndSeparate, SampleRateChangeTest, ::testing::Values (false, true), modeName);
