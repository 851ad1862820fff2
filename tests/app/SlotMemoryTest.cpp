// What the settings file remembers of the slots while the program runs, and the questions a
// start after a crash asks, answered here in place of the user.
#include <gtest/gtest.h>
#include "tests/app/GuiTestSupport.h"
#include "app/MainContentComponent.h"
#include "settings/SettingsKeys.h"
#include "tests/support/PollUntil.h"
#include "ReferencePluginPaths.h"

namespace
{
    struct Question { juce::String title, message; };
}

class SlotMemoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetSettings();
        warningBoxHook = [this] (const juce::String& t, const juce::String& m) { warnings.add (t + ": " + m); };
    }

    void TearDown() override
    {
        main.reset();
        warningBoxHook = nullptr;
        resetSettings();
    }

    /** A main component whose questions are answered from `answers`, in order. */
    void makeMain (std::vector<bool> answersToGive = {})
    {
        answers = std::move (answersToGive);
        main = std::make_unique<MainContentComponent>();
        main->askYesNo = [this] (const juce::String& title, const juce::String& message, std::function<void (bool)> answer)
        {
            questions.push_back ({ title, message });
            const bool yes = ! answers.empty() && answers.front();
            if (! answers.empty())
                answers.erase (answers.begin());

            // Answered later, as a user would, not from inside the call.
            juce::MessageManager::callAsync ([answer, yes] { answer (yes); });
        };
        pumpMessages();
    }

    juce::PluginDescription ladspa (const juce::String& label)
    {
        for (auto* d : main->findPluginsInFile (KLANQUIST_REFERENCE_LADSPA_FILE))
            if (d->name.containsIgnoreCase (label))
                return *d;
        ADD_FAILURE() << "no reference LADSPA plug-in " << label;
        return {};
    }

    /** The settings file as it is on disk now (what a crash would leave). */
    std::unique_ptr<juce::PropertiesFile> onDisk() const
    {
        return std::make_unique<juce::PropertiesFile> (AppSettings::getSettingsFile(), AppSettings::makeOptions());
    }

    juce::String rememberedName (const juce::PropertiesFile& file, int slot) const
    {
        if (auto xml = file.getXmlValue (slot == 1 ? SettingsKeys::loadedPlugin1Desc : SettingsKeys::loadedPlugin2Desc))
        {
            juce::PluginDescription d;
            if (d.loadFromXml (*xml))
                return d.name;
        }
        return {};
    }

    void writeCrashedRun (const juce::PluginDescription& slot1, const juce::PluginDescription& slot2)
    {
        resetSettings();
        auto& settings = *getAppProperties().getUserSettings();
        settings.setValue (SettingsKeys::loadedPlugin1Desc, slot1.createXml().get());
        settings.setValue (SettingsKeys::loadedPlugin2Desc, slot2.createXml().get());
        settings.setValue (SettingsKeys::pluginRunNotEnded, true);
        getAppProperties().saveIfNeeded();
    }

    std::unique_ptr<MainContentComponent> main;
    juce::StringArray warnings;
    std::vector<Question> questions;
    std::vector<bool> answers;
};

TEST_F (SlotMemoryTest, APluginIsOnDiskFromItsLoadUntilItsSlotIsEmptied)
{
    makeMain();
    auto gain = ladspa ("gain");
    auto thru = ladspa ("thru");

    main->loadPlugin (&gain, 1, nullptr);
    ASSERT_NE (main->plugin1, nullptr);
    EXPECT_EQ (rememberedName (*onDisk(), 1), gain.name);
    EXPECT_TRUE (onDisk()->getBoolValue (SettingsKeys::pluginRunNotEnded));

    main->loadPlugin (&thru, 2, nullptr);
    EXPECT_EQ (rememberedName (*onDisk(), 2), thru.name);

    // Another plug-in into the same slot replaces what is remembered.
    main->loadPlugin (&thru, 1, nullptr);
    EXPECT_EQ (rememberedName (*onDisk(), 1), thru.name);

    // A load that fails keeps the slot's plug-in, in the slot and on disk.
    auto vanished = gain;
    vanished.fileOrIdentifier = "/nonexistent/plugin.so";
    main->loadPlugin (&vanished, 1, nullptr);
    EXPECT_EQ (warnings.size(), 1) << warnings.joinIntoString ("\n");
    EXPECT_EQ (rememberedName (*onDisk(), 1), thru.name);

    main->unloadPlugin (1);
    EXPECT_EQ (rememberedName (*onDisk(), 1), juce::String());
    EXPECT_EQ (rememberedName (*onDisk(), 2), thru.name);

    // A failed load into an empty slot leaves nothing behind.
    main->loadPlugin (&vanished, 1, nullptr);
    EXPECT_EQ (rememberedName (*onDisk(), 1), juce::String());

    // A normal end keeps the slots and says it was normal.
    main.reset();
    EXPECT_FALSE (onDisk()->containsKey (SettingsKeys::pluginRunNotEnded));
    EXPECT_EQ (rememberedName (*onDisk(), 2), thru.name);
    EXPECT_TRUE (questions.empty());
}

TEST_F (SlotMemoryTest, AfterACrashEachPluginIsOfferedAndTheAnswerIsKept)
{
    makeMain();
    auto gain = ladspa ("gain");
    auto thru = ladspa ("thru");
    main.reset();

    writeCrashedRun (gain, thru);
    makeMain ({ false, true });     // No for slot 1, Yes for slot 2
    TestPolling::pollUntilPumping ([&] { return questions.size() == 2 && main->plugin2 != nullptr; }, 20000);

    ASSERT_EQ (questions.size(), 2u);
    EXPECT_EQ (questions[0].title, "Load plugin again?");
    EXPECT_EQ (questions[0].message, "Klanquist closed unexpectedly while " + gain.name + " was loaded in slot 1. Load it again?");
    EXPECT_EQ (questions[1].message, "Klanquist closed unexpectedly while " + thru.name + " was loaded in slot 2. Load it again?");

    EXPECT_EQ (main->plugin1, nullptr);
    ASSERT_NE (main->plugin2, nullptr);
    EXPECT_EQ (main->description2.name, thru.name);
    EXPECT_EQ (rememberedName (*onDisk(), 1), juce::String());
    EXPECT_EQ (rememberedName (*onDisk(), 2), thru.name);
    main.reset();

    // After the clean end: slot 2 comes back without a question.
    questions.clear();
    makeMain();
    EXPECT_TRUE (questions.empty());
    EXPECT_EQ (main->plugin1, nullptr);
    ASSERT_NE (main->plugin2, nullptr);
    EXPECT_TRUE (warnings.isEmpty()) << warnings.joinIntoString ("\n");
}

TEST_F (SlotMemoryTest, AQuestionLeftOpenAtQuitComesAgain)
{
    makeMain();
    auto gain = ladspa ("gain");
    main.reset();

    writeCrashedRun (gain, gain);

    // Nobody answers: the program ends while the first question is open.
    main = std::make_unique<MainContentComponent>();
    main->askYesNo = [this] (const juce::String& t, const juce::String& m, std::function<void (bool)>) { questions.push_back ({ t, m }); };
    TestPolling::pollUntilPumping ([&] { return ! questions.empty(); }, 20000);
    ASSERT_EQ (questions.size(), 1u);
    main.reset();

    EXPECT_TRUE (onDisk()->getBoolValue (SettingsKeys::pluginRunNotEnded));
    EXPECT_EQ (rememberedName (*onDisk(), 1), gain.name);
    EXPECT_EQ (rememberedName (*onDisk(), 2), gain.name);

    questions.clear();
    makeMain ({ false, false });
    TestPolling::pollUntilPumping ([&] { return questions.size() == 2 && ! onDisk()->containsKey (SettingsKeys::loadedPlugin2Desc); }, 20000);
    EXPECT_EQ (questions.size(), 2u);
    EXPECT_EQ (main->plugin1, nullptr);
    EXPECT_EQ (main->plugin2, nullptr);
    main.reset();

    EXPECT_FALSE (onDisk()->containsKey (SettingsKeys::loadedPlugin1Desc));
    EXPECT_FALSE (onDisk()->containsKey (SettingsKeys::loadedPlugin2Desc));
}
