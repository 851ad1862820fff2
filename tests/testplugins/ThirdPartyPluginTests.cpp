// Real plug-ins from Debian packages, hosted through the program's JUCE build: one LV2, one
// LADSPA and one VST2. A missing package skips its case.
#include "tests/testplugins/PluginHosting.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    enum class Kind { lv2, ladspa, vst2 };

    struct ThirdPartyCase
    {
        const char* label;
        const char* package;
        Kind kind;
        const char* installedPath;   ///< file or bundle that the package installs
        const char* identifier;      ///< what the format is given (URI, file)
        const char* gainPrefix;      ///< parameter in dB to set, or null to keep the defaults
        double gainMin, gainMax, gainDb;
        int channels;
    };

    // swh's amplifier: y = x * 10^(gain / 20). DPF's 3-band EQ splits the signal into
    // low, mid = input - low - high, and high, and sums them back: flat at its defaults.
    const ThirdPartyCase thirdPartyCases[] =
    {
        { "SwhAmpLv2",      "swh-lv2",         Kind::lv2,    "/usr/lib/lv2/amp-swh.lv2", "http://plugin.org.uk/swh-plugins/amp",
          "Amps gain", -70.0, 70.0, -12.0, 1 },
        { "SwhAmpLadspa",   "swh-plugins",     Kind::ladspa, "/usr/lib/ladspa/amp_1181.so", "/usr/lib/ladspa/amp_1181.so",
          "Amps gain", -70.0, 70.0, -12.0, 1 },
        { "Dpf3BandEqVst2", "dpf-plugins-vst", Kind::vst2,   "/usr/lib/vst/3BandEQ-vst.so", "/usr/lib/vst/3BandEQ-vst.so",
          nullptr, 0.0, 0.0, 0.0, 2 },
    };

    void PrintTo (const ThirdPartyCase& c, std::ostream* os)  { *os << c.label << " (" << c.package << ")"; }

    class ThirdPartyPlugin : public testing::TestWithParam<ThirdPartyCase> {};
}

TEST_P (ThirdPartyPlugin, InstantiatesAndProcessesAsDesigned)
{
    const auto& c = GetParam();

    if (! juce::File (c.installedPath).exists())
        GTEST_SKIP() << "Debian package " << c.package << " is not installed";

    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> plugin;

    switch (c.kind)
    {
        case Kind::lv2:    plugin = PluginHosting::createLv2 (c.identifier, error); break;
        case Kind::ladspa:
        {
            juce::LADSPAPluginFormat format;
            const auto types = PluginHosting::findTypes (format, c.identifier);
            ASSERT_FALSE (types.isEmpty());
            plugin = PluginHosting::createPrepared (format, *types[0], error);
            break;
        }
        case Kind::vst2:   plugin = PluginHosting::createVst2 (c.identifier, error); break;
    }

    ASSERT_NE (plugin, nullptr) << error;
    EXPECT_EQ (plugin->getTotalNumInputChannels(), c.channels);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), c.channels);

    double factor = 1.0;

    if (c.gainPrefix != nullptr)
    {
        auto* gain = PluginHosting::findParameter (*plugin, c.gainPrefix);
        ASSERT_NE (gain, nullptr);
        PluginHosting::setPlainValue (*gain, c.gainDb, c.gainMin, c.gainMax);
        factor = std::pow (10.0, c.gainDb / 20.0);
    }

    const auto input = PluginHosting::noise (c.channels, PluginHosting::blockSize, 0.5f, 11);
    const auto output = PluginHosting::process (*plugin, input, 1024);
    ASSERT_EQ ((int) output.size(), c.channels);

    for (size_t ch = 0; ch < output.size(); ++ch)
        for (size_t n = 0; n < output[ch].size(); ++n)
            ASSERT_NEAR (output[ch][n], factor * input[ch][n], 1.0e-5 * std::abs (input[ch][n]) + 1.0e-6) << "channel " << ch << " sample " << n;
}

INSTANTIATE_TEST_SUITE_P (DebianPackages, ThirdPartyPlugin, testing::ValuesIn (thirdPartyCases),
                          [] (const testing::TestParamInfo<ThirdPartyCase>& p) { return std::string (p.param.label); });
