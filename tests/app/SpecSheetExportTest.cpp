// "Export spec sheet..." through the real window: the File menu of the menu bar opened by a
// posted click and answered by posted keys, the folder chooser answered by a posted click on
// its button, the progress window's "Cancel" clicked once (nothing written, the slot's engine
// runs again), then an export completed (a PNG that decodes, an HTML page with the figures).
#include <gtest/gtest.h>
#include "tests/app/GuiTestSupport.h"
#include "tests/support/PollUntil.h"
#include "tests/views/PostedMouse.h"
#include "tests/views/WindowTestHelpers.h"
#include "app/MainContentComponent.h"
#include "app/MainMenu.h"
#include "app/SpecSheetExport.h"
#include "engine/AudioThread.h"
#include "plugins/PluginWindow.h"

class SpecSheetExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetSettings (settingsXml ({ { "useOpenGL", "0" }, { "loadLastLoadedPlugin", "0" } }));
        main = std::make_unique<MainContentComponent>();
        menu = std::make_unique<MainMenu> (*main);

        window = std::make_unique<juce::DocumentWindow> ("Klanquist", juce::Colours::black, 0);
        window->setUsingNativeTitleBar (true);
        window->setMenuBar (menu.get());
        window->setContentNonOwned (main.get(), true);
        window->setTopLeftPosition (10, 10);
        window->setVisible (true);
        pumpMessages (200);

        folder = juce::File::createTempFile ("spec-sheet-export");
        folder.createDirectory();
    }

    void TearDown() override
    {
        window->setMenuBar (nullptr);
        menu.reset();
        window.reset();
        main.reset();
        folder.deleteRecursively();
        resetSettings();
    }

    void activateWindow()
    {
        ASSERT_TRUE (WindowTest::activateWindow (*window, *main));
    }

    /** File ▸ "Export spec sheet..." by a click on "File" and Down ×5, Return; then the folder
        chooser, pointed at the test's folder and answered by a click on its button. Returns the
        export, with `hook` set as its progress callback before the folder is chosen. On a bare
        X server the menu may close by itself before the keys arrive: it is opened again. */
    SpecSheetExport* exportFromTheMenu (std::function<void (double)> hook)
    {
        for (int attempt = 0; attempt < 10; ++attempt)
        {
            activateWindow();
            auto* bar = window->getMenuBarComponent();

            if (bar == nullptr)
                return nullptr;

            // "File" is the bar's first item, at its left.
            PostedMouse::post (*bar, { 12, bar->getHeight() / 2 }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
            PostedMouse::post (*bar, { 12, bar->getHeight() / 2 });

            const bool menuOpen = TestPolling::pollUntilPumping ([this]
            {
                auto* modal = juce::Component::getCurrentlyModalComponent();
                return modal != nullptr && modal != main.get() && modal->isShowing();
            }, 5000);

            if (! menuOpen)
                continue;

            if (auto* peer = main->getPeer())
            {
                for (int i = 0; i < 5; ++i)
                    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));

                peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
            }

            juce::FileChooserDialogBox* dialog = nullptr;

            if (! TestPolling::pollUntilPumping ([&]
                  {
                      dialog = WindowTest::findWindow<juce::FileChooserDialogBox> ([] (juce::FileChooserDialogBox& d) { return d.isShowing(); });
                      return dialog != nullptr;
                  }, 5000))
                continue;

            auto* exporter = menu->getSpecSheetExport();

            if (exporter == nullptr || exporter->getState() != SpecSheetExport::State::choosing)
                return nullptr;

            exporter->onProgress = std::move (hook);
            auto* browser = WindowTest::findChild<juce::FileBrowserComponent> (*dialog, [] (auto&) { return true; });
            EXPECT_NE (browser, nullptr);

            if (browser != nullptr)
            {
                browser->setRoot (folder);

                // The browser lists folders on a thread of its own: "Choose" answers what it
                // shows, so wait until that is the folder itself.
                EXPECT_TRUE (TestPolling::pollUntilPumping ([&]
                {
                    return browser->getRoot() == folder && browser->getSelectedFile (0) == folder;
                }, 10000)) << "the folder chooser shows " << browser->getSelectedFile (0).getFullPathName();
            }

            // A click the dialog never saw (another window of the shared X server took the
            // focus in between) is posted again, until the chooser has answered.
            for (int clickAttempt = 0; clickAttempt < 3 && exporter->getState() == SpecSheetExport::State::choosing; ++clickAttempt)
            {
                auto* choose = WindowTest::buttonLabelled (*dialog, { "Choose", "Open", "OK" });

                if (choose == nullptr)
                    break;

                WindowTest::click (*choose);
                TestPolling::pollUntilPumping ([&] { return exporter->getState() != SpecSheetExport::State::choosing; }, 10000);
            }

            EXPECT_NE (exporter->getState(), SpecSheetExport::State::choosing) << "\"Choose\" never reached the folder chooser";
            EXPECT_NE (exporter->getState(), SpecSheetExport::State::idle) << "the folder chooser answered without a folder";
            const auto answered = exporter->getState();
            return answered == SpecSheetExport::State::choosing || answered == SpecSheetExport::State::idle ? nullptr : exporter;
        }

        return nullptr;
    }

    std::unique_ptr<MainContentComponent> main;
    std::unique_ptr<MainMenu> menu;
    std::unique_ptr<juce::DocumentWindow> window;
    juce::File folder;
};

TEST_F (SpecSheetExportTest, CancelledOnceThenCompleted)
{
    main->loadPluginFile (juce::File (KLANQUIST_LOW_PASS_LADSPA_FILE), 1);
    ASSERT_NE (main->plugin1, nullptr);
    main->pluginWindow1.reset();
    ASSERT_NE (main->thread1, nullptr);
    ASSERT_TRUE (TestPolling::pollUntilPumping ([this] { return main->thread1->isThreadRunning(); }, 10000));

    // First: the measurement is held at its first step until "Cancel" has been clicked.
    juce::WaitableEvent cancelClicked;
    auto* first = exportFromTheMenu ([&] (double) { cancelClicked.wait (60000); });
    ASSERT_NE (first, nullptr) << "the menu or the folder chooser never answered";
    ASSERT_TRUE (TestPolling::pollUntilPumping ([&] { return first->getState() == SpecSheetExport::State::measuring; }, 10000));

    // The slot's own engine pauses while its plug-in is measured elsewhere.
    EXPECT_FALSE (main->thread1->isThreadRunning());

    juce::AlertWindow* progress = nullptr;
    ASSERT_TRUE (TestPolling::pollUntilPumping ([&]
    {
        progress = WindowTest::findWindow<juce::AlertWindow> ([] (juce::AlertWindow& w) { return w.getName() == SpecSheetExport::progressTitle && w.isShowing(); });
        return progress != nullptr;
    }, 10000)) << "no progress window";

    auto* cancel = WindowTest::buttonLabelled (*progress, { "Cancel" });
    ASSERT_NE (cancel, nullptr);
    // The measurement stays held until the click has reached the button: posted events are
    // handled in the message loop, and a click the window never saw is posted again.
    bool cancelled = false;

    for (int attempt = 0; attempt < 3 && ! cancelled; ++attempt)
    {
        ASSERT_TRUE (WindowTest::click (*cancel));
        cancelled = TestPolling::pollUntilPumping ([&] { return first->isCancelRequested(); }, 10000);
    }

    cancelClicked.signal();
    ASSERT_TRUE (cancelled) << "\"Cancel\" never reached the export";

    ASSERT_TRUE (TestPolling::pollUntilPumping ([&] { return first->getState() == SpecSheetExport::State::cancelled; }, 60000));
    EXPECT_FALSE (first->getPngFile().exists());
    EXPECT_FALSE (first->getHtmlFile().exists());
    EXPECT_TRUE (main->thread1->isThreadRunning()) << "the slot's engine was not started again";

    // Then: the whole measurement, written to the folder.
    auto* second = exportFromTheMenu ({});
    ASSERT_NE (second, nullptr);
    ASSERT_TRUE (TestPolling::pollUntilPumping ([&]
    {
        const auto s = second->getState();
        return s != SpecSheetExport::State::measuring;
    }, 600000));
    ASSERT_EQ (second->getState(), SpecSheetExport::State::done) << second->getMessage();
    EXPECT_TRUE (main->thread1->isThreadRunning());

    const auto image = juce::ImageFileFormat::loadFrom (second->getPngFile());
    EXPECT_TRUE (image.isValid());

    const auto html = second->getHtmlFile().loadFileAsString();
    auto document = juce::parseXML (html);
    ASSERT_NE (document, nullptr);
    EXPECT_TRUE (html.contains (main->plugin1->getName()));
    EXPECT_TRUE (html.contains ("data-name=\"upperMinus3DbHz\""));
}
