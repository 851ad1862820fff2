/*
 * Defines the process-wide engine-swap lock and the warning hook, and routes warnings. Every
 * warning is logged, then sent to the hook when one is set, otherwise shown as a non-blocking
 * alert.
 */
#include "app/AppGlobals.h"
#include <juce_gui_basics/juce_gui_basics.h>

juce::CriticalSection threadSwapLock;

std::function<void (const juce::String&, const juce::String&)> warningBoxHook;

void showWarningBox (const juce::String& title, const juce::String& message)
{
    writeLogLine (title + ": " + message);

    if (warningBoxHook)
        warningBoxHook (title, message);
    else
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
}
