#pragma once

// A view on a real screen, as a user meets it: in a desktop window of the test's X server,
// looked at through ImageMagick's import as a user's screenshot would be taken. Waiting for
// the picture polls with a deadline while the message loop runs, never a fixed sleep.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "context/UiContext.h"
#include "tests/support/PollUntil.h"
#include "tests/views/ReferenceEngine.h"

#include <functional>
#include <memory>
#include <vector>

namespace ViewWindow
{
    /** A picture of the whole X screen (invalid if import could not take one). */
    inline juce::Image screenshot (const juce::File& file)
    {
        juce::ChildProcess import;

        if (! import.start (juce::StringArray { "import", "-window", "root", file.getFullPathName() }))
            return {};

        import.waitForProcessToFinish (20000);
        return juce::ImageFileFormat::loadFrom (file);
    }

    /** Screenshots, with the message loop run for `intervalMs` before each, until `isGood`
        holds for one or `timeoutMs` has passed; the last picture is returned for the test to
        judge. Stops at the first picture import could not take (returned invalid). */
    inline juce::Image screenshotUntil (const juce::File& file, const std::function<bool (const juce::Image&)>& isGood,
                                        int timeoutMs, int intervalMs = 50)
    {
        juce::Image shot;

        TestPolling::pollUntilPumping ([&]
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (intervalMs);
            shot = screenshot (file);
            return ! shot.isValid() || isGood (shot);
        }, timeoutMs, 0);

        return shot;
    }

    /** Writes an image as PNG, replacing what the file held. */
    inline void saveScreenshot (const juce::Image& image, const juce::File& file)
    {
        if (! image.isValid())
            return;

        file.deleteFile();
        juce::FileOutputStream out (file);

        if (out.openedOk())
            juce::PNGImageFormat().writeImageToStream (image, out);
    }

    /** Writes the part of a screenshot a component covers. */
    inline void saveComponentArea (const juce::Image& screen, juce::Component& component, const juce::File& file)
    {
        saveScreenshot (screen.getClippedImage (component.getScreenBounds().getIntersection (screen.getBounds())), file);
    }

    /** The file a test's picture goes to, in the folder of the tests' screenshots (made if missing). */
    inline juce::File screenshotFile (const juce::String& name)
    {
        const auto folder = juce::File (KLANQUIST_SCREENSHOT_DIR);
        folder.createDirectory();
        return folder.getChildFile (name);
    }
}

/** A view shown in a desktop window at ui scale 1 (native title bar, the view as content it
    does not own, top left at 20, 40), and the reference engines the test starts for it. Gone
    in the order window, view, engines, so that nothing paints a view whose engines are gone. */
template <typename ViewType>
class ViewInWindow
{
public:
    ViewInWindow() = default;
    ~ViewInWindow()    { close(); }

    /** The view at 1000 × 750 with the renderer chosen. */
    void show (const juce::String& title, bool useOpenGL)
    {
        show (title, 1000, 750, [useOpenGL] (ViewType& v) { v.setUseOpenGL (useOpenGL); });
    }

    /** The view at this size; `prepare` runs on it before it goes into the window. */
    void show (const juce::String& title, int width, int height, const std::function<void (ViewType&)>& prepare = {})
    {
        uiScale = 1.0f;
        view = std::make_unique<ViewType>();
        view->setSize (width, height);

        if (prepare)
            prepare (*view);

        window = std::make_unique<juce::DocumentWindow> (title, backgroundColour, 0);
        window->setUsingNativeTitleBar (true);
        window->setContentNonOwned (view.get(), true);
        window->setTopLeftPosition (20, 40);
        window->setVisible (true);
    }

    void close()
    {
        window.reset();
        view.reset();
        engines.clear();
    }

    std::unique_ptr<ViewType> view;
    std::unique_ptr<juce::DocumentWindow> window;
    std::vector<std::unique_ptr<ReferenceEngine>> engines;

private:
    JUCE_DECLARE_NON_COPYABLE (ViewInWindow)
};

/** A window test run once with OpenGL (parameter true) and once drawn in software. */
template <typename ViewType>
class ViewInWindowTest : public ::testing::TestWithParam<bool>, protected ViewInWindow<ViewType>
{
protected:
    explicit ViewInWindowTest (juce::String windowTitle) : title (std::move (windowTitle)) {}

    void SetUp() override      { this->show (title, GetParam()); }
    void TearDown() override   { this->close(); }

public:
    static std::string rendererName (const ::testing::TestParamInfo<bool>& info)   { return info.param ? "OpenGL" : "Software"; }

private:
    juce::String title;
};
