#pragma once

// Helpers of the scanner and browser tests: the main component in a real window, the real
// message boxes found on screen and answered by a click, real mouse and keys through xdotool.
#include <gtest/gtest.h>
#include "tests/app/GuiTestSupport.h"
#include "tests/support/PollUntil.h"
#include "app/MainContentComponent.h"
#include "plugins/CustomPluginListComponent.h"
#include "plugins/CustomPluginScanner.h"
#include "plugins/PluginSearchPaths.h"
#include "settings/SettingsKeys.h"
#include "ReferencePluginPaths.h"

namespace PluginTestSupport
{
    using TestPolling::pollUntilPumping;

    inline void collectNamed (juce::Component& c, const juce::String& name, juce::Array<juce::Component*>& result)
    {
        if (c.getName() == name && c.isShowing())
            result.add (&c);

        for (auto* child : c.getChildren())
            collectNamed (*child, name, result);
    }

    /** The message boxes (or question panels inside them) on screen with this title. */
    inline juce::Array<juce::Component*> findAlerts (const juce::String& title)
    {
        juce::Array<juce::Component*> result;

        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* window = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                collectNamed (*window, title, result);

        return result;
    }

    inline juce::Button* findButton (juce::Component& c, const juce::String& text)
    {
        for (auto* child : c.getChildren())
        {
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
                return button;

            if (auto* inner = dynamic_cast<juce::AlertWindow*> (child); inner == nullptr)
                if (auto* found = findButton (*child, text))
                    return found;
        }

        return nullptr;
    }

    /** Clicks the named button of the first box with this title; false when there is none. */
    inline bool clickAlertButton (const juce::String& title, const juce::String& buttonText)
    {
        for (auto* alert : findAlerts (title))
        {
            // A box's own buttons, not those of a question panel it holds.
            for (auto* child : alert->getChildren())
            {
                if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == buttonText)
                {
                    button->triggerClick();
                    return true;
                }
            }
        }

        return false;
    }

    /** Dismisses every box titled so (with its button "OK"). */
    inline void dismissAll (const juce::String& title)
    {
        while (clickAlertButton (title, "OK"))
            pollUntilPumping ([&] { return findAlerts (title).isEmpty(); }, 5000);
    }

    /** Runs xdotool with these arguments and waits for it. */
    inline bool xdotool (const juce::StringArray& args)
    {
        juce::StringArray command { "xdotool" };
        command.addArray (args);
        juce::ChildProcess process;
        if (! process.start (command, 0))
            return false;
        process.waitForProcessToFinish (10000);
        return process.getExitCode() == 0;
    }

    /** A real click (count 1 or 2) at a point of a component on screen. */
    inline void click (juce::Component& c, juce::Point<int> local, int count = 1)
    {
        const auto p = c.localPointToGlobal (local);
        xdotool ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y) });
        pumpMessages (20);
        xdotool ({ "click", "--repeat", juce::String (count), "--delay", "40", "1" });
    }

    /** A settings file holding these plain values and, if given, a stored plug-in list. */
    inline juce::String settingsWithList (std::initializer_list<std::pair<const char*, juce::String>> values,
                                          const juce::String& pluginListXml = "<KNOWNPLUGINS/>")
    {
        juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
        for (auto& [key, value] : values)
            xml << "  <VALUE name=\"" << key << "\" val=\"" << value << "\"/>\n";
        if (pluginListXml.isNotEmpty())
            xml << "  <VALUE name=\"pluginList\">" << pluginListXml << "</VALUE>\n";
        return xml + "</PROPERTIES>\n";
    }

    /** The main component in a real window on screen. */
    struct MainWindow
    {
        MainWindow()
        {
            main = std::make_unique<MainContentComponent>();
            main->pluginScanner->workerExecutable = juce::File (KLANQUIST_WORKER_PATH);
            window = std::make_unique<juce::DocumentWindow> ("Klanquist under test", juce::Colours::black, 0, true);
            window->setUsingNativeTitleBar (false);
            window->setTitleBarHeight (0);
            window->setContentNonOwned (main.get(), true);
            window->setTopLeftPosition (0, 0);
            window->setVisible (true);
            window->toFront (true);
            pumpMessages (100);
        }

        ~MainWindow()
        {
            window->clearContentComponent();
            window.reset();
            main.reset();
            pumpMessages (20);
        }

        std::unique_ptr<juce::DocumentWindow> window;
        std::unique_ptr<MainContentComponent> main;
    };

    inline juce::AudioPluginFormat* findFormat (juce::AudioPluginFormatManager& manager, const juce::String& name)
    {
        for (auto* format : manager.getFormats())
            if (format->getName() == name)
                return format;
        return nullptr;
    }

    /** Scans these files of one format as the browser's scan does, and waits until it is over
        (up to timeoutMs). */
    inline bool scan (MainContentComponent& main, const juce::String& formatName, const juce::StringArray& files, int timeoutMs = 120000)
    {
        auto* format = findFormat (main.formatManager, formatName);
        if (format == nullptr)
            return false;

        main.pluginBrowser->scanFor (*format, files);
        return pollUntilPumping ([&] { return ! main.pluginBrowser->isScanning(); }, timeoutMs);
    }
}
