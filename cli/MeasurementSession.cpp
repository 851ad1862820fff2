/*
 * Loads one or two plug-ins into slots and gives each slot its own instance, audio thread engine
 * and measurement from the registry. The slots run until every measurement reports completion, and
 * then their curves and a JSON summary are extracted. run keeps a fixed order: it checks the
 * options, makes a format manager if none was passed in, and loads each plug-in and applies its
 * parameters. It then starts the threads, waits while pumping messages under stall and block
 * limits, stops the engines and analyses. The results stay in summary, curves and analysisError
 * until the next run, and argumentsRefused tells a caller whether a parameter value was refused.
 */
#include "cli/MeasurementSession.h"
#include "engine/LadspaPluginFormat.h"
#include "cli/ParameterAssignment.h"
#include "cli/PluginNameText.h"
#include "engine/AllocationCounter.h"
#include "engine/AudioThread.h"
#include "engine/EngineFactory.h"
#include "engine/PluginInstantiation.h"
#include "analysis/HammersteinModel.h"
#include "analysis/PerformanceRange.h"
#include "measurements/MeasurementRegistry.h"
#include "plugins/PluginFileResolver.h"

#include <cmath>

namespace
{
using Source = analysis::CurveTextFormat::Source;

/** Many times the blocks of the longest procedure (a stepped sweep at 192 kHz). */
constexpr int maximumBlocks = 100000;

/** A plug-in that delivers nothing for this long has stopped working. */
constexpr double stallSeconds = 60.0;

// Each call yields about 2 ms, so the polling loops below neither spin nor starve messages posted
// by the hosted plug-in.
void pumpMessages()
{
    // The message queue carries what plug-in hosting posts from the processing thread (an
    // LV2 plug-in's latency reaches the host that way).
    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating())
        messageManager->runDispatchLoopUntil (2);
    else
        juce::Thread::sleep (2);
}
} // namespace

//==============================================================================
struct MeasurementSession::Slot
{
    // The thread stops before the instance releases its resources, so no processing call runs
    // against a released plug-in. Reset drops only this slot's reference, because getEngines may
    // have handed out others.
    ~Slot()
    {
        if (thread != nullptr)
            thread->stopThread (5000);

        thread.reset();

        if (instance != nullptr)
            instance->releaseResources();
    }

    Source source = Source::firstSlot;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::shared_ptr<AudioThread> thread;
    std::unique_ptr<Measurement> measurement;

    // Progress of the wait.
    double lastProgressTime = 0.0;
    // Starting at -1 means a first poll that reports fraction 0 and count 0 still counts as
    // progress and restarts the stall timer.
    double lastFraction = -1.0;
    juce::int64 lastProgressCount = -1;

    // Bundles what extraction needs. The latency is read when the path is built, after the run, so
    // a latency the plug-in reported late is included.
    Measurement::Path getPath() const
    {
        return { *thread, *instance, Measurement::getNumDrawnChannels (instance.get()), instance->getLatencySamples() };
    }
};

//==============================================================================
MeasurementSession::MeasurementSession (MeasurementOptions o, juce::AudioPluginFormatManager* formats)
    : options (std::move (o)), formatManager (formats)
{
}

// LV2 support is added only when some text may need it. needsLv2 returns false only for a .so file
// or .vst3 entry that exists outside any LV2 bundle. For "fx/eq.vst3#Band" it tries the whole text
// first and then "fx/eq.vst3".
std::unique_ptr<juce::AudioPluginFormatManager> MeasurementSession::createFormatManager (const juce::StringArray& pluginTexts)
{
    auto needsLv2 = [] (const juce::String& text)
    {
        // "path#name" names one plug-in of a library; a URI may hold '#' itself.
        for (const auto& path : { text, text.upToLastOccurrenceOf ("#", false, false) })
        {
            // Empty text, or relative text that looks like a URI, is not treated as a path; if
            // both tries are skipped, the lambda falls through to true.
            if (path.isEmpty() || (! juce::File::isAbsolutePath (path) && PluginFileResolver::looksLikeUri (path)))
                continue;

            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);

            if ((file.existsAsFile() && file.hasFileExtension (".so")) || (file.exists() && file.hasFileExtension (".vst3")))
                return PluginFileResolver::findEnclosingLv2Bundle (file) != juce::File();
        }

        // Neither try found a .so or .vst3 file, so LV2 cannot be ruled out.
        return true;
    };

    bool lv2 = false;

    // Empty texts, such as an absent second plug-in, are skipped, and once one text needs LV2 the
    // rest are not checked.
    for (const auto& text : pluginTexts)
        lv2 = lv2 || (text.isNotEmpty() && needsLv2 (text));

    if (lv2)
        return PluginFileResolver::createFormatManager();

    // PluginFileResolver::addFormats' formats and order, less LV2.
    auto manager = std::make_unique<juce::AudioPluginFormatManager>();
   #if JUCE_PLUGINHOST_VST
    manager->addFormat (new juce::VSTPluginFormat());
   #endif
   #if JUCE_PLUGINHOST_VST3
    manager->addFormat (new juce::VST3PluginFormat());
   #endif
   #if JUCE_PLUGINHOST_LADSPA
    manager->addFormat (new LadspaPluginFormat());
   #endif
    return manager;
}

// Both engines stop before either slot is destroyed, so neither instance is released while the
// other slot's thread is still processing.
MeasurementSession::~MeasurementSession()
{
    stopEngines();
    slots.clear();
}

// The shared pointers let a caller keep a thread object alive after its slot is gone.
std::vector<std::shared_ptr<AudioThread>> MeasurementSession::getEngines() const
{
    std::vector<std::shared_ptr<AudioThread>> engines;

    for (auto& slot : slots)
        engines.push_back (slot->thread);

    return engines;
}

void MeasurementSession::stopEngines()
{
    for (auto& slot : slots)
        if (slot->thread != nullptr)
            slot->thread->stopThread (5000);
}

//==============================================================================
juce::Result MeasurementSession::run (const ProgressCallback& progress, const StepCallback& step)
{
    // The step callback is optional, and each step name also becomes the text of a later timeout
    // or crash message.
    auto enter = [&] (const juce::String& text)
    {
        if (step)
            step (text);
    };

    // Clears the previous run's results, so any failure below leaves them empty.
    summary = juce::var();
    curves.clear();
    analysisError.clear();

    if (options.plugin.isEmpty())
        return juce::Result::fail ("No plug-in given (--plugin)");

    if (options.quality < 1 || options.quality > 3)
        return juce::Result::fail ("Quality must be 1, 2 or 3, not " + juce::String (options.quality));

    // Written as a negated range check, so a NaN rate fails too.
    if (! (options.sampleRate >= 8000.0 && options.sampleRate <= 768000.0))
        return juce::Result::fail ("Sample rate must lie between 8000 and 768000 Hz, not " + juce::String (options.sampleRate));

    if (options.order < analysis::HammersteinModel::minOrder || options.order > analysis::HammersteinModel::maxOrder)
        return juce::Result::fail ("Hammerstein order must lie between 2 and 7, not " + juce::String (options.order));

    if (const auto problem = options.describeFrequencyProblem(); problem.isNotEmpty())
        return juce::Result::fail (problem);

    // Catches NaN and infinities as well as absurd levels, because every comparison with NaN is
    // false.
    if (! (std::abs (options.levelDb) < 400.0))
        return juce::Result::fail ("Level must be a number of dB");

    // A format manager passed in is used as it is; otherwise one is made from both plug-in texts
    // and owned by the session.
    if (formatManager == nullptr)
    {
        ownFormats = createFormatManager ({ options.plugin, options.plugin2 });
        formatManager = ownFormats.get();
    }

    enter ("loading the plug-in");

    if (auto result = loadSlot (0, options.plugin); result.failed())
        return result;

    if (options.plugin2.isNotEmpty())
    {
        enter ("loading the second plug-in");

        if (auto result = loadSlot (1, options.plugin2); result.failed())
            return result;
    }

    enter ("measuring " + MeasurementOptions::getAnalysisName (options.analysis));

    // Each slot gets its own measurement, built from the same settings.
    for (auto& slot : slots)
    {
        slot->measurement = MeasurementRegistry::create (options.analysis, options.getMeasurementSettings());
        slot->thread->startThread();
        EngineFactory::setMode (*slot->thread, slot->measurement->getAnalysisMode(), slot->measurement->getSignalType());
    }

    if (auto result = waitUntilSettled (progress); result.failed())
    {
        // The engines stop on failure too; the loaded slots remain until the session is destroyed.
        stopEngines();
        return result;
    }

    // Processing stops before analyse reads the engines' buffers.
    stopEngines();
    enter ("analysing the result");
    analyse();

    if (analysisError.isNotEmpty())
    {
        // An analysis error discards the partial summary and curves, so a failed run never returns
        // half a result.
        summary = juce::var();
        curves.clear();
        return juce::Result::fail (analysisError);
    }

    return juce::Result::ok();
}

//==============================================================================
juce::Result MeasurementSession::loadSlot (int index, const juce::String& pluginText)
{
    // The rate is narrowed to float for instantiation and the engine.
    const float sampleRate = (float) options.sampleRate;
    const int blockSize = options.getBlockSize();

    // "path#name" picks one plug-in of a file holding several. A URI may itself contain
    // '#', so the whole text is tried first.
    auto candidates = PluginFileResolver::findCandidates (*formatManager, pluginText, options.lv2Folders);
    juce::String selector;

    // Only when the whole text finds nothing is it split at the last '#': "lib.so#Comp" becomes
    // path "lib.so" and selector "Comp".
    if (candidates.isEmpty() && pluginText.containsChar ('#'))
    {
        const auto path = pluginText.upToLastOccurrenceOf ("#", false, false);
        selector = pluginText.fromLastOccurrenceOf ("#", false, false);
        candidates = PluginFileResolver::findCandidates (*formatManager, path, options.lv2Folders);
    }

    // The names as the plug-ins wrote them, for the selector and the summary.
    for (auto& candidate : candidates)
    {
        candidate.name = PluginNameText::repair (candidate.name);
        candidate.descriptiveName = PluginNameText::repair (candidate.descriptiveName);
    }

    const auto shownPath = selector.isEmpty() ? pluginText : pluginText.upToLastOccurrenceOf ("#", false, false);
    const bool isUri = ! juce::File::isAbsolutePath (shownPath) && PluginFileResolver::looksLikeUri (shownPath);

    // Picks the message by cause: an unknown URI, a missing file, or a file that no format
    // recognises.
    if (candidates.isEmpty())
    {
        if (isUri)
            return juce::Result::fail ("No LV2 plug-in with the URI " + shownPath
                                       + " in the default LV2 folders or the folders given");

        if (! juce::File::getCurrentWorkingDirectory().getChildFile (shownPath).exists())
            return juce::Result::fail ("No such file: " + shownPath);

        return juce::Result::fail ("Could not open the plugin: " + shownPath
                                   + " is no VST, VST3, LV2 or LADSPA plug-in");
    }

    juce::PluginDescription description;

    if (selector.isNotEmpty())
    {
        juce::StringArray names;
        bool found = false;

        for (const auto& candidate : candidates)
        {
            names.add (candidate.name);

            // Name or descriptive name matches without regard to case, and the first match wins;
            // every candidate's name is still collected for the error message.
            if (! found && (candidate.name.equalsIgnoreCase (selector) || candidate.descriptiveName.equalsIgnoreCase (selector)))
            {
                description = candidate;
                found = true;
            }
        }

        if (! found)
            return juce::Result::fail ("No plug-in named \"" + selector + "\" in " + shownPath
                                       + "; it holds:\n  " + names.joinIntoString ("\n  "));
    }
    else if (candidates.size() > 1)
    {
        juce::StringArray names;

        for (const auto& candidate : candidates)
            names.add (candidate.name);

        // A file holding several plug-ins with no selector is refused rather than one being
        // picked.
        return juce::Result::fail (shownPath + " holds " + juce::String (candidates.size())
                                   + " plug-ins; pick one with " + shownPath + "#<name>:\n  " + names.joinIntoString ("\n  "));
    }
    else
    {
        description = candidates.getReference (0);
    }

    PluginInstantiation::Failure failure;
    auto instance = PluginInstantiation::create (*formatManager, description, sampleRate, blockSize, failure);

    if (instance == nullptr)
        return juce::Result::fail (failure.describe() + (description.isInstrument ? " (" + description.name + ")" : juce::String()));

    auto slot = std::make_unique<Slot>();
    slot->source = index == 0 ? Source::firstSlot : Source::secondSlot;
    slot->description = description;
    slot->instance = std::move (instance);

    // The program's engine creation with the default settings at the fastest pace; the
    // measurement's level and frequency are what the views would have stored.
    slot->thread = EngineFactory::create (*slot->instance, sampleRate, blockSize, nullptr, 4);
    EngineFactory::prepare (*slot->thread);
    EngineFactory::setLevel (*slot->thread, options.levelDb);
    EngineFactory::setSinePeriods (*slot->thread, options.getSinePeriods());

    // On this return the slot is destroyed and never added; its thread was not started.
    if (slot->thread->inputCopy.getNumChannels() == 0)
        return juce::Result::fail (description.name + " has no audio inputs or outputs");

    // The slot joins slots before its parameters are applied, so a refused parameter leaves it
    // loaded for the destructor to clean up.
    slots.push_back (std::move (slot));
    return applyParameters (*slots.back());
}

juce::Result MeasurementSession::applyParameters (Slot& slot)
{
    const bool first = slot.source == Source::firstSlot;
    const auto outcome = ParameterAssignment::apply (*slot.instance, first ? options.parameters : options.parameters2,
                                                     first ? "--param" : "--param2");
    // Each slot overwrites the flag. Because run returns on the first failure, the flag describes
    // the slot that failed or the last one loaded.
    argumentsRefused = outcome.isBadArgument();
    return outcome.toResult();
}

//==============================================================================
juce::Result MeasurementSession::waitUntilSettled (const ProgressCallback& progress)
{
    const double start = juce::Time::getMillisecondCounterHiRes();

    for (auto& slot : slots)
    {
        // Every stall timer starts from the moment the wait begins.
        slot->lastProgressTime = start;
        slot->measurement->begin (*slot->thread);
    }

    const auto stage = MeasurementOptions::getAnalysisName (options.analysis);

    for (;;)
    {
        // The loop ends only when every slot reaches 1, and progress shows the slowest slot:
        // fractions 0.4 and 1.0 report 0.4.
        double slowest = 1.0;
        const double now = juce::Time::getMillisecondCounterHiRes();

        for (auto& slot : slots)
        {
            auto& measurement = *slot->measurement;
            const double fraction = measurement.poll (*slot->thread);
            const auto count = measurement.getProgressCount();

            // Any change in fraction or count resets the stall timer; 60 s without a change fails
            // the run.
            if (fraction != slot->lastFraction || count != slot->lastProgressCount)
            {
                slot->lastFraction = fraction;
                slot->lastProgressCount = count;
                slot->lastProgressTime = now;
            }
            else if (now - slot->lastProgressTime > stallSeconds * 1000.0)
            {
                return juce::Result::fail (PluginNameText::repair (slot->instance->getName()) + " stopped processing: no block in "
                                           + juce::String (stallSeconds, 0) + " s");
            }

            // Far more blocks than any procedure needs: it will not finish.
            if (measurement.getBlocksSeen() > maximumBlocks && fraction < 1.0)
                return juce::Result::fail ("The " + stage + " measurement of " + PluginNameText::repair (slot->instance->getName())
                                           + " did not settle within " + juce::String (maximumBlocks) + " blocks");

            slowest = juce::jmin (slowest, fraction);
        }

        // The clamp applies only to what the callback sees; the break below tests the raw minimum.
        if (progress)
            progress (stage, juce::jlimit (0.0, 1.0, slowest));

        if (slowest >= 1.0)
            break;

        pumpMessages();
    }

    // One more whole block after the last one looked at; stopping then lets the current block
    // finish, so the signal copy and the output belong to the same block.
    for (auto& slot : slots)
    {
        if (! slot->measurement->waitsForTrailingBlock())
            continue;

        const auto seen = slot->thread->blocksProcessed.load();

        // The wait's stall limit counts from the last progress of the main loop, so time already
        // spent there counts against it.
        while (slot->thread->blocksProcessed.load() == seen)
        {
            if (juce::Time::getMillisecondCounterHiRes() - slot->lastProgressTime > stallSeconds * 1000.0)
                return juce::Result::fail (PluginNameText::repair (slot->instance->getName()) + " stopped processing: no block in "
                                           + juce::String (stallSeconds, 0) + " s");

            pumpMessages();
        }
    }

    return juce::Result::ok();
}

//==============================================================================
void MeasurementSession::analyse()
{
    const int blockSize = options.getBlockSize();
    const int periods = options.getSinePeriods();
    // The var owns the object; properties are set through the raw pointer.
    auto* object = new juce::DynamicObject();
    summary = juce::var (object);

    object->setProperty ("analysis", MeasurementOptions::getAnalysisName (options.analysis));
    object->setProperty ("sampleRate", options.sampleRate);
    object->setProperty ("blockSize", blockSize);
    // This is the snapped tone, not the one asked for: at 44100 Hz with blocks of 16384, 371
    // periods give 371 × 44100 / 16384 ≈ 998.6 Hz.
    object->setProperty ("testFrequencyHz", periods * options.sampleRate / blockSize);

    // Some views draw every path on one shared axis (the performance view's times).
    analysis::PerformanceRange sharedRange;

    // Every slot widens the shared range before any slot extracts, so both paths are drawn on one
    // axis.
    for (auto& slot : slots)
        slot->measurement->includeInSharedRange (sharedRange);

    for (size_t i = 0; i < slots.size(); ++i)
    {
        auto& slot = *slots[i];
        auto result = slot.measurement->extract (slot.getPath(), sharedRange);

        // Only the first slot's error is kept, but every slot's curves and figures are still
        // gathered.
        if (result.error.isNotEmpty() && analysisError.isEmpty())
            analysisError = result.error;

        analysis::CurveTextFormat::SourceCurves slotCurves;
        slotCurves.source = slot.source;
        slotCurves.curves = std::move (result.curves);
        curves.push_back (std::move (slotCurves));

        auto* slotObject = new juce::DynamicObject();
        juce::var slotSummary (slotObject);
        auto* pluginObject = new juce::DynamicObject();
        pluginObject->setProperty ("name", PluginNameText::repair (slot.instance->getName()));
        pluginObject->setProperty ("format", slot.description.pluginFormatName);
        pluginObject->setProperty ("identifier", slot.description.fileOrIdentifier);
        slotObject->setProperty ("plugin", juce::var (pluginObject));
        slotObject->setProperty ("latencySamples", slot.instance->getLatencySamples());
        slotObject->setProperty ("numChannels", Measurement::getNumDrawnChannels (slot.instance.get()));

        // The most heap allocations the plug-in made inside one processBlock call of the last
        // block; a string where this build cannot count them.
        const int allocations = slot.thread->allocationsPerBlock.load();
        // The string appears when this build cannot count allocations, null appears for a negative
        // count, and otherwise the number appears.
        slotObject->setProperty ("allocationsPerBlock", ! AllocationCounter::isAvailable() ? juce::var ("unavailable")
                                                        : allocations < 0 ? juce::var() : juce::var (allocations));

        // The figures come after the fixed properties, so a figure with the same name replaces
        // them.
        for (const auto& property : result.figures->getProperties())
            slotObject->setProperty (property.name, property.value);

        slotObject->setProperty ("channels", result.channels);

        if (i == 0)
        {
            // Slot 1's figures sit at the top level; slot 2 gets an object of its own.
            for (const auto& property : slotObject->getProperties())
                object->setProperty (property.name, property.value);
        }
        else
        {
            // The second slot's summary is kept whole under its own key.
            object->setProperty ("slot2", slotSummary);
        }
    }
}
