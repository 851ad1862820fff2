#include "ReferencePluginDefaults.h"
#include "../plugins/PluginFileResolver.h"

namespace ReferencePluginDefaults
{

juce::File getDefaultFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
               .getParentDirectory().getChildFile ("testplugins");
}

int addTo (juce::KnownPluginList& list, juce::AudioPluginFormatManager& formatManager, const juce::File& folder)
{
    juce::Array<juce::File> candidates { folder.getChildFile ("lv2/klanquist-reference.lv2"),
                                         folder.getChildFile ("ladspa/klanquist-reference.so") };

    for (auto& bundle : folder.getChildFile ("VST3").findChildFiles (juce::File::findDirectories, false, "*.vst3"))
        candidates.add (bundle);

    int added = 0;

    for (auto& file : candidates)
    {
        if (! file.exists())
            continue;

        for (auto& description : PluginFileResolver::findCandidates (formatManager, file.getFullPathName()))
            if (list.addType (description))
                ++added;
    }

    return added;
}

} // namespace ReferencePluginDefaults
