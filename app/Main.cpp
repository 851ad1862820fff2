#include <juce_gui_basics/juce_gui_basics.h>
#include "app/MainContentComponent.h"
#include "app/MainMenu.h"
#include "app/XEventQueueWatch.h"
#include "context/CrashNote.h"

#include <iostream>

/** The application object: one main window whose content does all the work. */
class VodazeRizuzodaApplication : public juce::JUCEApplication
{
public:
    VodazeRizuzodaApplication() = default;
    ~VodazeRizuzodaApplication() override { mainWindow = nullptr; }

    const juce::String getApplicationName() override       { return "Klanquist"; }
    const juce::String getApplicationVersion() override    { return "2.3.0"; }
    bool moreThanOneInstanceAllowed() override             { return true; }

    void initialise (const juce::String&) override
    {
        // Answered before any window exists, so they work without a display.
        const auto arguments = getCommandLineParameterArray();

        if (arguments.contains ("--help") || arguments.contains ("--version"))
        {
            if (arguments.contains ("--help"))
                std::cout << "Usage: Klanquist [--help] [--version]\n"
                             "\n"
                             "Shows what an audio effect plug-in (VST3, LV2, LADSPA or VST2) does to a signal: test\n"
                             "signals go straight into the plug-in and its output is analysed continuously, without\n"
                             "a sound card. Load plug-ins into the window's two slots; klanquist-measure runs the\n"
                             "same measurements without a window.\n"
                             "\n"
                             "  --help     show this help and exit\n"
                             "  --version  show the version and exit\n";
            else
                std::cout << getApplicationName() << " " << getApplicationVersion() << "\n";

            quit();
            return;
        }

        // JUCE routes the fatal signals here and would end the process with SIGKILL after us;
        // the log gets its line, then the signal's own default action ends the process, so the
        // parent, a debugger or a core dump still sees what happened.
        juce::SystemStats::setApplicationCrashHandler ([] (void* signal)
        {
            const auto signalNumber = (int) (juce::pointer_sized_int) signal;
            CrashNote::getInstance().writeCrashLine (signalNumber);
            CrashNote::dieBySignal (signalNumber);
        });
        mainWindow.reset (new MainWindow (getApplicationName()));
        xEventQueueWatch = std::make_unique<XEventQueueWatch>();
    }

    void shutdown() override                               { xEventQueueWatch = nullptr; mainWindow = nullptr; }
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override                    { quit(); }

    /** The main window; closing it quits. Its menus (MainMenu) are attached as the window's menu bar. */
    class MainWindow : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (const juce::String& name)
            : juce::DocumentWindow (name,
                                    juce::Desktop::getInstance().getDefaultLookAndFeel()
                                        .findColour (juce::ResizableWindow::backgroundColourId),
                                    juce::DocumentWindow::allButtons, true)
        {
            setUsingNativeTitleBar (true);
            content = new MainContentComponent();
            menu = std::make_unique<MainMenu> (*content);
            setMenuBar (menu.get());        // before the content, so the window adds the bar's height
            setContentOwned (content, true);
            centreWithSize (getWidth(), getHeight());
            setVisible (true);
        }

        ~MainWindow() override
        {
            setMenuBar (nullptr);
        }

        void closeButtonPressed() override
        {
            juce::JUCEApplication::getInstance()->systemRequestedQuit();
        }

    private:
        MainContentComponent* content = nullptr;
        std::unique_ptr<MainMenu> menu;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<XEventQueueWatch> xEventQueueWatch;
};

START_JUCE_APPLICATION (VodazeRizuzodaApplication)
