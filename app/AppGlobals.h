#pragma once

#include "context/ProgramLog.h"
#include "context/UiContext.h"
#include "settings/AppProperties.h"

#include <juce_graphics/juce_graphics.h>
#include <functional>

/**
    Values there is exactly one of per process and that only the program's own top level uses.
    The look (colours, scale, curve lock) and the log live in context/, the settings file in
    settings/; they are included here for the program's own files.
*/

/** Held while an engine is replaced. Lock order: LockOrder.h. */
extern juce::CriticalSection threadSwapLock;

/** Shows an asynchronous warning box (title and message) that doesn't wait for the user, the way
    every failure of the program is reported. */
void showWarningBox (const juce::String& title, const juce::String& message);

/** When set, warning boxes go here instead of the screen (tests watch the program's messages). */
extern std::function<void (const juce::String& title, const juce::String& message)> warningBoxHook;
