/*
 * Runs the data-sheet export across two threads. On the message thread, start pauses each loaded
 * plug-in's own engine, builds a separate engine and SpecSheetMeasurement for it, and shows a
 * modal progress window. It then starts a 50 ms timer and the worker thread. run polls each slot's
 * measurement in turn and publishes progress through an atomic, which the timer copies into the
 * window. Through callAsync, run hands over to finishOnMessageThread, which stops everything,
 * restarts the paused engines once, and merges the sheets into one summary written as PNG and
 * HTML.
 */
#include "app/SpecSheetExport.h"
#include "app/MainContentComponent.h"
#include "analysis/PerformanceRange.h"
#include "engine/AudioThread.h"
#include "engine/EngineFactory.h"
#include "measurements/SpecSheetMeasurement.h"
#include "views/SpecSheetPage.h"
#include "views/SpecSheetPicture.h"

// Holds the state for one plug-in: the plug-in, its app engine and whether that engine was running
// before the pause, plus the export's own engine, measurement unit, and the resulting sheet or
// error.
struct SpecSheetExport::Slot
{
    juce::AudioProcessor* processor = nullptr;
    juce::String name;
    std::shared_ptr<AudioThread> appEngine;
    bool appEngineWasRunning = false;

    std::shared_ptr<AudioThread> engine;
    std::unique_ptr<SpecSheetMeasurement> unit;
    juce::var sheet;
    juce::String error;
};

SpecSheetExport::SpecSheetExport (MainContentComponent& c)
    : juce::Thread ("Data sheet"), content (c)
{
}

// Requests cancel so run leaves its poll loop, then waits for the thread before stopping the
// slots' engines. restartSlotEngines does nothing if finishOnMessageThread has already run it.
SpecSheetExport::~SpecSheetExport()
{
    cancelRequested = true;
    stopThread (10000);
    stopTimer();

    for (auto& slot : slots)
        if (slot->engine != nullptr)
            slot->engine->stopThread (5000);

    closeProgressWindow();
    restartSlotEngines();
}

//==============================================================================
void SpecSheetExport::chooseFolderAndStart()
{
    state = State::choosing;
    // The chooser is kept as a member because launchAsync needs it alive until its callback runs.
    chooser = std::make_unique<juce::FileChooser> (chooserTitle, juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                                   juce::String(), false);

    // Through the weak reference, the callback does nothing if this object was destroyed while the
    // dialog was open.
    juce::WeakReference<SpecSheetExport> weak (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                          [weak] (const juce::FileChooser& c)
                          {
                              if (weak == nullptr)
                                  return;

                              const auto chosen = c.getResult();

                              // No choice, or a choice that is not a directory, returns to idle
                              // without measuring.
                              if (chosen == juce::File() || ! chosen.isDirectory())
                                  weak->state = State::idle;
                              else
                                  weak->start (chosen);
                          });
}

void SpecSheetExport::start (const juce::File& chosenFolder)
{
    folder = chosenFolder;
    // Resets what a previous run left behind, so the same object can export again.
    slots.clear();
    cancelRequested = false;
    progress = 0.0;
    shownProgress = 0.0;
    message.clear();

    const std::pair<juce::AudioPluginInstance*, std::shared_ptr<AudioThread>> loaded[] { { content.plugin1.get(), content.thread1 },
                                                                                         { content.plugin2.get(), content.thread2 } };

    // Goes through slot 1 and then slot 2, skipping an empty one, so slots ends with zero, one or
    // two entries.
    for (const auto& [plugin, appEngine] : loaded)
    {
        if (plugin == nullptr)
            continue;

        auto slot = std::make_unique<Slot>();
        slot->processor = plugin;
        slot->name = plugin->getName();
        slot->appEngine = appEngine;

        // The plug-in is the slot's: its own engine pauses while another one measures it.
        if (appEngine != nullptr)
        {
            // Remembered so that only an engine that was running gets started again; stopThread
            // waits up to 5 seconds.
            slot->appEngineWasRunning = appEngine->isThreadRunning();
            appEngine->stopThread (5000);
        }

        slot->engine = EngineFactory::create (*plugin, content.sampleRateSetting, content.fftSize, nullptr, 4);
        slot->unit = std::make_unique<SpecSheetMeasurement> (MeasurementSettings());
        slots.push_back (std::move (slot));
    }

    // Armed only once slots are filled, so these engines are restarted exactly once. It starts out
    // true, so the destructor of an export that never started restarts nothing.
    enginesRestarted = false;

    if (slots.empty())
    {
        state = State::failed;
        message = "No plug-in is loaded";
        restartSlotEngines();
        return;
    }

    state = State::measuring;

    progressWindow = std::make_unique<juce::AlertWindow> (progressTitle, "Measuring " + juce::String ((int) slots.size())
                                                          + (slots.size() == 1 ? " plug-in" : " plug-ins") + " into " + folder.getFullPathName(),
                                                          juce::MessageBoxIconType::NoIcon);
    // The bar reads shownProgress, which only the message thread touches. The worker writes the
    // atomic progress, and the timer copies it across.
    progressWindow->addProgressBarComponent (shownProgress);
    progressWindow->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::WeakReference<SpecSheetExport> weak (this);
    // "Cancel" (or escape) answers 0; closing the window when done answers 1.
    progressWindow->enterModalState (true, juce::ModalCallbackFunction::create ([weak] (int result)
    {
        // Cancels only for button 0 while measuring. The result 1 from closeProgressWindow, or a
        // callback after the measurement ended, is ignored.
        if (result == 0 && weak != nullptr && weak->state.load() == State::measuring)
            weak->cancel();
    }), false);

    startTimer (50);
    startThread();
}

void SpecSheetExport::cancel()
{
    cancelRequested = true;
    signalThreadShouldExit();
}

void SpecSheetExport::timerCallback()
{
    shownProgress = progress.load();
}

//==============================================================================
void SpecSheetExport::run()
{
    const auto numSlots = (double) slots.size();

    for (size_t i = 0; i < slots.size() && ! threadShouldExit(); ++i)
    {
        auto& slot = *slots[i];
        auto& engine = *slot.engine;
        auto& unit = *slot.unit;

        // Starts the engine, sets it to the unit's analysis mode and signal type, and then begins
        // the unit. The unit is then polled every 5 ms until it reports 1 or the thread is asked
        // to exit.
        engine.startThread();
        EngineFactory::setMode (engine, unit.getAnalysisMode(), unit.getSignalType());
        unit.begin (engine);

        for (;;)
        {
            const double fraction = unit.poll (engine);
            // Each slot gets an equal share of the bar. With two slots, the second at half done
            // gives (1 + 0.5) / 2 = 0.75.
            progress = ((double) i + fraction) / numSlots;

            if (onProgress)
                onProgress (progress.load());

            if (fraction >= 1.0 || threadShouldExit())
                break;

            wait (5);
        }

        // The engine is stopped before extraction. A slot cut short keeps neither sheet nor error,
        // and later slots are not measured.
        engine.stopThread (5000);

        if (threadShouldExit())
            break;

        // Extraction reads through a path built from this slot's engine, plug-in, drawn channel
        // count and latency. A non-empty error is kept instead of figures.
        const Measurement::Path path { engine, *slot.processor, Measurement::getNumDrawnChannels (slot.processor),
                                       slot.processor->getLatencySamples() };
        const auto result = unit.extract (path, analysis::PerformanceRange());

        if (result.error.isNotEmpty())
            slot.error = result.error;
        else
            slot.sheet = result.figures->getProperty ("specsheet");
    }

    juce::WeakReference<SpecSheetExport> weak (this);
    // Finishing is posted to the message thread, where the window and timer live. The weak
    // reference drops the call if the export is destroyed first.
    juce::MessageManager::callAsync ([weak]
    {
        if (weak != nullptr)
            weak->finishOnMessageThread();
    });
}

void SpecSheetExport::finishOnMessageThread()
{
    // Joins the worker, then closes the window, stops the timer and restarts the engines before
    // the result is judged. A cancel therefore still restarts the engines but writes nothing.
    stopThread (10000);
    stopTimer();
    closeProgressWindow();
    restartSlotEngines();

    if (cancelRequested.load())
    {
        state = State::cancelled;
        return;
    }

    auto* summaryObject = new juce::DynamicObject();
    // The var takes ownership of the summary object, as the var named slot does below for each
    // slot's object.
    juce::var summary (summaryObject);
    juce::StringArray errors;

    for (size_t i = 0; i < slots.size(); ++i)
    {
        if (slots[i]->error.isNotEmpty())
        {
            errors.add (slots[i]->name + ": " + slots[i]->error);
            continue;
        }

        auto* slotObject = new juce::DynamicObject();
        const juce::var slot (slotObject);   // owns it, whether or not it becomes "slot2"
        auto* plugin = new juce::DynamicObject();
        plugin->setProperty ("name", slots[i]->name);
        slotObject->setProperty ("plugin", juce::var (plugin));
        slotObject->setProperty ("specsheet", slots[i]->sheet);

        // The first slot with a sheet has its plugin and specsheet copied to the top level, and a
        // later one is nested under slot2. For example, if slot 1 fails and slot 2 succeeds, slot
        // 2 ends up at the top.
        if (i == 0 || ! summaryObject->hasProperty ("specsheet"))
            for (const auto& property : slotObject->getProperties())
                summaryObject->setProperty (property.name, property.value);
        else
            summaryObject->setProperty ("slot2", slot);
    }

    // No columns means no slot produced a sheet, so the joined errors become the failure message.
    const auto columns = SpecSheetText::columnsOf (summary);

    if (columns.empty())
    {
        state = State::failed;
        message = errors.joinIntoString ("\n");
        return;
    }

    const auto png = SpecSheetPicture::encodePng (SpecSheetPicture::paint (columns));
    const auto html = SpecSheetPage::html (columns, png);

    // Checks short-circuit in order: an empty PNG skips both writes, and a failed PNG write skips
    // the HTML.
    if (png.isEmpty() || ! getPngFile().replaceWithData (png.getData(), png.getSize()) || ! getHtmlFile().replaceWithText (html))
    {
        state = State::failed;
        message = "Could not write " + getPngFile().getFullPathName() + " and " + getHtmlFile().getFileName();
        juce::AlertWindow::showAsync (juce::MessageBoxOptions().withIconType (juce::MessageBoxIconType::WarningIcon)
                                                               .withTitle ("Export spec sheet").withMessage (message).withButton ("OK"),
                                      nullptr);
        return;
    }

    // Done even when one slot failed; its error stays in the message beside the written files.
    message = errors.joinIntoString ("\n");
    state = State::done;
}

void SpecSheetExport::restartSlotEngines()
{
    // Both finishOnMessageThread and the destructor call this, and the flag limits the restart to
    // once per start.
    if (enginesRestarted)
        return;

    enginesRestarted = true;

    for (auto& slot : slots)
        if (slot->appEngine != nullptr && slot->appEngineWasRunning && ! slot->appEngine->isThreadRunning())
            slot->appEngine->startThread();
}

void SpecSheetExport::closeProgressWindow()
{
    if (progressWindow != nullptr)
    {
        // Result 1 reaches the modal callback, which ignores it, so closing the window never
        // counts as a cancel.
        progressWindow->exitModalState (1);
        progressWindow = nullptr;
    }
}
