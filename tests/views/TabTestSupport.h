#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

/** Waiting and looking at the screen in the tab tests: conditions are polled with a generous
    deadline while the message loop runs, never waited for with a fixed sleep. */
namespace TabTestSupport
{
    /** Runs the message loop until `done` holds; false if it did not within the deadline. */
    inline bool pollUntil (const std::function<bool()>& done, double timeoutMs = 120000.0)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        while (! done())
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }

        return true;
    }

    /** A picture of the whole X screen, taken with ImageMagick's import as a user would. */
    inline juce::Image screenshot (const juce::File& file)
    {
        juce::ChildProcess import;

        if (! import.start (juce::StringArray { "import", "-window", "root", file.getFullPathName() }))
            return {};

        import.waitForProcessToFinish (20000);
        return juce::ImageFileFormat::loadFrom (file);
    }

    /** Writes the part of a screenshot a component covers. */
    inline void saveComponentArea (const juce::Image& screen, juce::Component& component, const juce::File& file)
    {
        const auto area = component.getScreenBounds().getIntersection (screen.getBounds());
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (screen.getClippedImage (area), out);
    }
}
