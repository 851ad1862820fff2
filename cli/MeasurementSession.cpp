#include "MeasurementSession.h"
#include "ChannelFigures.h"

#include <AudioThread.h>
#include <EngineSettings.h>
#include <DynamicsCurves.h>
#include <HammersteinModel.h>
#include <HarmonicCurves.h>
#include <LinearCurves.h>
#include <PerformanceRange.h>
#include <ScopeCurves.h>
#include <SmpteImd.h>
#include <plugins/PluginFileResolver.h>

#include <cmath>
#include <cstring>

namespace
{
using Source = analysis::CurveTextFormat::Source;

/** Half-range of the linear view's magnitude axis in impulse mode (its stored default). */
constexpr float linearRangeDb = 10.0f;

/** Blocks averaged for the noise magnitude. */
constexpr int noiseBlocks = 16;

/** Blocks before a per-block measurement counts as settled: the first ones after a signal
    change still carry the previous signal through the plug-in's memory and latency. */
constexpr int settleBlocks = 4;

/** Performance series whose per-size minimum is reported (robust on a loaded machine). */
constexpr int performanceSeries = 3;

/** Many times the blocks of the longest procedure (a stepped sweep at 192 kHz). */
constexpr int maximumBlocks = 100000;

/** A plug-in that delivers nothing for this long has stopped working. */
constexpr double stallSeconds = 60.0;

juce::var number (double value)
{
    return std::isfinite (value) ? juce::var (value) : juce::var();
}

void pumpMessages()
{
    // The message queue carries what plug-in hosting posts from the processing thread (an
    // LV2 plug-in's latency reaches the host that way).
    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating())
        messageManager->runDispatchLoopUntil (2);
    else
        juce::Thread::sleep (2);
}

struct ModeAndSignal { int mode, signal; };

ModeAndSignal getModeAndSignal (MeasurementAnalysis analysis)
{
    switch (analysis)
    {
        case MeasurementAnalysis::linearImpulse:   return { 0, 0 };
        case MeasurementAnalysis::linearNoise:     return { 0, 1 };
        case MeasurementAnalysis::thd:             return { 1, 2 };
        case MeasurementAnalysis::imd:             return { 1, 3 };
        case MeasurementAnalysis::thdSweep:
        case MeasurementAnalysis::gainSweep:       return { 1, 4 };
        case MeasurementAnalysis::hammerstein:     return { 2, 0 };
        case MeasurementAnalysis::scope:
        case MeasurementAnalysis::waveshape:       return { 1, 2 };
        case MeasurementAnalysis::dynamicsRamp:    return { 3, 6 };
        case MeasurementAnalysis::attackRelease:   return { 3, 7 };
        case MeasurementAnalysis::performance:     return { 4, 0 };
    }

    return { 0, 0 };
}

void convertToAxis (analysis::Curve& curve, const analysis::PlotAxes& axes)
{
    for (auto& point : curve)
        axes.toAxisValues (point.x, point.y);
}

juce::String describeParameters (juce::AudioProcessor& processor)
{
    juce::StringArray names;

    for (auto* parameter : processor.getParameters())
    {
        auto name = parameter->getName (256);

        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (const auto id = hosted->getParameterID(); id.isNotEmpty() && id != name)
                name = id + " (" + name + ")";

        names.add (name);
    }

    return names.isEmpty() ? juce::String ("(none)") : names.joinIntoString (", ");
}
bool parseNumber (const juce::String& text, double& value)
{
    const auto trimmed = text.trim();
    const auto numeric = trimmed.initialSectionContainingOnly ("+-0123456789.eE");

    if (numeric.isEmpty() || ! numeric.containsAnyOf ("0123456789"))
        return false;

    value = numeric.getDoubleValue();
    return std::isfinite (value);
}

bool readsAs (juce::AudioProcessorParameter& parameter, double target)
{
    double shown = 0.0;
    return parseNumber (parameter.getCurrentValueAsText(), shown)
        && std::abs (shown - target) <= juce::jmax (1.0e-3, 1.0e-4 * std::abs (target));
}

/** The 0 … 1 value at which the parameter's text reads `text`. The parameter's own
    getValueForText answers first; some hosted formats (JUCE's LADSPA host, a VST2 without
    text conversion) take the text for the 0 … 1 value itself, so a numeric text that does
    not read back is looked up by bisection over the parameter's displayed values. Leaves
    the parameter at the value found. */
juce::Result findNormalisedValue (juce::AudioProcessorParameter& parameter, const juce::String& text, float& normalised)
{
    normalised = juce::jlimit (0.0f, 1.0f, parameter.getValueForText (text));
    parameter.setValue (normalised);

    double target = 0.0;

    if (! parseNumber (text, target) || readsAs (parameter, target))
        return juce::Result::ok();

    auto shownAt = [&] (float value)
    {
        parameter.setValue (value);
        double shown = 0.0;
        return parseNumber (parameter.getCurrentValueAsText(), shown) ? shown : std::numeric_limits<double>::quiet_NaN();
    };

    const double atZero = shownAt (0.0f);
    const double atOne = shownAt (1.0f);
    const auto name = parameter.getName (256);

    if (! std::isfinite (atZero) || ! std::isfinite (atOne)
        || target < juce::jmin (atZero, atOne) - 1.0e-6 || target > juce::jmax (atZero, atOne) + 1.0e-6)
        return juce::Result::fail ("Parameter "" + name + "" cannot take the value " + text + " (it reads "
                                   + parameter.getText (0.0f, 64) + " … " + parameter.getText (1.0f, 64) + ")");

    const bool rising = atOne >= atZero;
    float low = 0.0f, high = 1.0f;

    for (int i = 0; i < 40; ++i)
    {
        const float middle = 0.5f * (low + high);
        const double shown = shownAt (middle);

        if ((shown < target) == rising)
            low = middle;
        else
            high = middle;
    }

    for (const float candidate : { low, high })
    {
        parameter.setValue (candidate);

        if (readsAs (parameter, target))
        {
            normalised = candidate;
            return juce::Result::ok();
        }
    }

    return juce::Result::fail ("Parameter "" + name + "" cannot be set to " + text);
}
} // namespace

//==============================================================================
struct MeasurementSession::Slot
{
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

    // Progress of the wait.
    int blocksSeen = 0;
    juce::int64 lastBlockCount = 0;
    double lastProgressTime = 0.0;
    double lastFraction = -1.0;
    int lastBlocks = -1;
    int lastRingPos = 0;
    juce::int64 ringSamplesSeen = 0;
    double* lastHammersteinCapture = nullptr;
    int hammersteinCaptures = 0;
    int performanceSeriesSeen = 0;
    std::vector<double> performanceMinimum;
    std::vector<double> noisePower[2];
    int noiseBlocksSeen = 0;

    int getNumChannels() const
    {
        if (instance->getBusCount (false) == 0)
            return 0;

        return juce::jmin (2, instance->getChannelCountOfBus (false, 0));
    }

    int getLatency() const      { return instance->getLatencySamples(); }
};

//==============================================================================
MeasurementSession::MeasurementSession (MeasurementOptions o) : options (std::move (o)) {}

MeasurementSession::~MeasurementSession()
{
    stopEngines();
    slots.clear();
}

void MeasurementSession::stopEngines()
{
    for (auto& slot : slots)
        if (slot->thread != nullptr)
            slot->thread->stopThread (5000);
}

//==============================================================================
juce::Result MeasurementSession::run (const ProgressCallback& progress)
{
    summary = juce::var();
    curves.clear();
    analysisError.clear();

    if (options.plugin.isEmpty())
        return juce::Result::fail ("No plug-in given (--plugin)");

    if (options.quality < 1 || options.quality > 3)
        return juce::Result::fail ("Quality must be 1, 2 or 3, not " + juce::String (options.quality));

    if (! (options.sampleRate >= 8000.0 && options.sampleRate <= 768000.0))
        return juce::Result::fail ("Sample rate must lie between 8000 and 768000 Hz, not " + juce::String (options.sampleRate));

    if (options.order < analysis::HammersteinModel::minOrder || options.order > analysis::HammersteinModel::maxOrder)
        return juce::Result::fail ("Hammerstein order must lie between 2 and 7, not " + juce::String (options.order));

    if (const auto problem = options.describeFrequencyProblem(); problem.isNotEmpty())
        return juce::Result::fail (problem);

    if (! (std::abs (options.levelDb) < 400.0))
        return juce::Result::fail ("Level must be a number of dB");

    formatManager = PluginFileResolver::createFormatManager();

    if (auto result = loadSlot (0, options.plugin); result.failed())
        return result;

    if (options.plugin2.isNotEmpty())
        if (auto result = loadSlot (1, options.plugin2); result.failed())
            return result;

    const auto modeAndSignal = getModeAndSignal (options.analysis);

    for (auto& slot : slots)
    {
        slot->thread->startThread();
        slot->thread->applyAnalysisMode (modeAndSignal.mode, modeAndSignal.signal);
    }

    if (auto result = waitUntilSettled (progress); result.failed())
    {
        stopEngines();
        return result;
    }

    stopEngines();
    analyse();

    if (analysisError.isNotEmpty())
    {
        summary = juce::var();
        curves.clear();
        return juce::Result::fail (analysisError);
    }

    return juce::Result::ok();
}

//==============================================================================
juce::Result MeasurementSession::loadSlot (int index, const juce::String& pluginText)
{
    const float sampleRate = (float) options.sampleRate;
    const int blockSize = options.getBlockSize();

    // "path#name" picks one plug-in of a file holding several. A URI may itself contain
    // '#', so the whole text is tried first.
    auto candidates = PluginFileResolver::findCandidates (*formatManager, pluginText, options.lv2Folders);
    juce::String selector;

    if (candidates.isEmpty() && pluginText.containsChar ('#'))
    {
        const auto path = pluginText.upToLastOccurrenceOf ("#", false, false);
        selector = pluginText.fromLastOccurrenceOf ("#", false, false);
        candidates = PluginFileResolver::findCandidates (*formatManager, path, options.lv2Folders);
    }

    const auto shownPath = selector.isEmpty() ? pluginText : pluginText.upToLastOccurrenceOf ("#", false, false);
    const bool isUri = ! juce::File::isAbsolutePath (shownPath) && PluginFileResolver::looksLikeUri (shownPath);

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

            if (! found && (candidate.name.equalsIgnoreCase (selector) || candidate.descriptiveName.equalsIgnoreCase (selector)))
            {
                description = candidate;
                found = true;
            }
        }

        if (! found)
            return juce::Result::fail ("No plug-in named \"" + selector + "\" in " + shownPath
                                       + "; it holds: " + names.joinIntoString (", "));
    }
    else if (candidates.size() > 1)
    {
        juce::StringArray names;

        for (const auto& candidate : candidates)
            names.add (candidate.name);

        return juce::Result::fail (shownPath + " holds " + juce::String (candidates.size())
                                   + " plug-ins; pick one with " + shownPath + "#<name>: " + names.joinIntoString (", "));
    }
    else
    {
        description = candidates.getReference (0);
    }

    if (description.isInstrument)
        return juce::Result::fail ("Instrument plugin: Can only process effect plugins (" + description.name + ")");

    juce::String error;
    auto instance = formatManager->createPluginInstance (description, sampleRate, blockSize, error);

    if (instance == nullptr)
        return juce::Result::fail ("Plugin could not be loaded. Error: " + error);

    if (instance->supportsDoublePrecisionProcessing())
        instance->setProcessingPrecision (juce::AudioProcessor::doublePrecision);

    auto slot = std::make_unique<Slot>();
    slot->source = index == 0 ? Source::firstSlot : Source::secondSlot;
    slot->description = description;
    slot->instance = std::move (instance);

    // The program's engine creation: engine, burst parameters, speed, prepare; the
    // measurement's levels and frequency are what the views would have stored.
    auto& processor = *slot->instance;
    slot->thread = std::make_shared<AudioThread> (&processor, sampleRate, blockSize);

    const auto defaults = EngineSettings::read (nullptr, sampleRate, blockSize);
    slot->thread->setAttackReleaseParameters (defaults.attackReleaseTimes[0], defaults.attackReleaseTimes[1],
                                              defaults.attackReleaseTimes[2], defaults.attackReleaseLevels[0],
                                              defaults.attackReleaseLevels[1], defaults.attackReleaseLevels[2]);
    slot->thread->speed = 4;
    processor.prepareToPlay (sampleRate, blockSize);

    const double amplitude = std::pow (10.0, options.levelDb / 20.0);
    slot->thread->harmonicAmplitude = amplitude;
    slot->thread->linearAmplitude = amplitude;
    slot->thread->numOfSinePeriods = options.getSinePeriods();
    slot->thread->updateNotchFilter();

    if (slot->thread->inputCopy.getNumChannels() == 0)
        return juce::Result::fail (description.name + " has no audio inputs or outputs");

    slots.push_back (std::move (slot));
    return applyParameters (*slots.back());
}

juce::Result MeasurementSession::applyParameters (Slot& slot)
{
    auto& processor = *slot.instance;
    const auto& parameters = slot.source == Source::firstSlot ? options.parameters : options.parameters2;

    for (const auto& [name, value] : parameters)
    {
        juce::AudioProcessorParameter* match = nullptr;

        for (auto* parameter : processor.getParameters())
        {
            auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);

            // JUCE's LV2 host names a port's parameter "sym:" + the port symbol; the symbol
            // alone is what the plug-in itself declares.
            const auto id = hosted != nullptr ? hosted->getParameterID() : juce::String();

            if (parameter->getName (256).trim().equalsIgnoreCase (name.trim())
                || (id.isNotEmpty() && (id.equalsIgnoreCase (name.trim())
                                        || (id.startsWith ("sym:") && id.substring (4).equalsIgnoreCase (name.trim())))))
            {
                match = parameter;
                break;
            }
        }

        if (match == nullptr)
            return juce::Result::fail ("Unknown parameter \"" + name + "\" for " + processor.getName()
                                       + ". Its parameters: " + describeParameters (processor));

        float normalised = 0.0f;

        if (auto result = findNormalisedValue (*match, value, normalised); result.failed())
            return result;

        match->setValueNotifyingHost (normalised);
    }

    return juce::Result::ok();
}

//==============================================================================
juce::Result MeasurementSession::waitUntilSettled (const ProgressCallback& progress)
{
    const auto analysisKind = options.analysis;
    const int blockSize = options.getBlockSize();
    const double start = juce::Time::getMillisecondCounterHiRes();

    for (auto& slot : slots)
    {
        slot->lastProgressTime = start;

        if (analysisKind != MeasurementAnalysis::performance)
        {
            slot->lastBlockCount = slot->thread->blocksProcessed.load();
        }
        else
        {
            const juce::ScopedLock sl (slot->thread->resultLock);
            slot->performanceMinimum.assign (analysis::PerformanceRange::numTimes, std::numeric_limits<double>::max());
            slot->thread->performanceTimes[analysis::PerformanceRange::numTimes - 1] = -1.0;
        }
    }

    auto pollSlot = [&] (Slot& slot) -> double
    {
        auto& thread = *slot.thread;

        if (analysisKind == MeasurementAnalysis::performance)
        {
            const juce::ScopedLock sl (thread.resultLock);
            auto& last = thread.performanceTimes[analysis::PerformanceRange::numTimes - 1];

            if (last >= 0.0)
            {
                for (int i = 0; i < analysis::PerformanceRange::numTimes; ++i)
                    slot.performanceMinimum[(size_t) i] = juce::jmin (slot.performanceMinimum[(size_t) i], thread.performanceTimes[i]);

                ++slot.performanceSeriesSeen;
                last = -1.0;
            }

            return slot.performanceSeriesSeen / (double) performanceSeries;
        }

        if (const auto count = thread.blocksProcessed.load(); count != slot.lastBlockCount)
        {
            // A block has completed since the last look, so the captured output is one that
            // has not been averaged yet.
            ++slot.blocksSeen;
            slot.lastBlockCount = count;

            {
                const juce::ScopedLock sl (thread.resultLock);

                if (analysisKind == MeasurementAnalysis::linearNoise && slot.blocksSeen > 1)
                {
                    // Power spectra of distinct blocks, averaged: the magnitude of one noise
                    // block scatters by several dB from bin to bin.
                    for (int channel = 0; channel < slot.getNumChannels(); ++channel)
                    {
                        const double* spectrum = thread.getOutputSpectrum (channel);
                        auto& sum = slot.noisePower[channel];
                        sum.resize ((size_t) blockSize / 2 + 1, 0.0);

                        for (int k = 0; k <= blockSize / 2; ++k)
                            sum[(size_t) k] += ChannelFigures::binPower (spectrum, blockSize, k);
                    }

                    ++slot.noiseBlocksSeen;
                }
            }
        }

        const double blockFraction = juce::jmin (1.0, slot.blocksSeen / (double) settleBlocks);

        switch (analysisKind)
        {
            case MeasurementAnalysis::linearNoise:
                return slot.noiseBlocksSeen / (double) noiseBlocks;

            case MeasurementAnalysis::thdSweep:
            case MeasurementAnalysis::gainSweep:
            {
                if (thread.frequencyTableRebuilding.load())
                    return 0.0;

                const int count = thread.sweepThd.size();
                int measured = 0;

                for (int i = 0; i < count; ++i)
                    if (thread.sweepThd[i] != -500.0f)
                        ++measured;

                return count > 0 ? juce::jmin (blockFraction, measured / (double) count) : 0.0;
            }

            case MeasurementAnalysis::dynamicsRamp:
            {
                const float minimum = thread.dynamicResponseMin.load();
                const float level = thread.dynamicLevel.load();

                // After the top level the ramp drops below its minimum for a few silent steps:
                // every level has been measured once.
                if (level < minimum)
                    return 1.0;

                return 0.99 * (level - minimum) / juce::jmax (1.0e-6f, thread.dynamicResponseMax.load() - minimum);
            }

            case MeasurementAnalysis::attackRelease:
            {
                int ringLength = 0, position = 0;

                {
                    const juce::ScopedLock sl (thread.signalLock);
                    ringLength = thread.attackReleaseBuffer.getNumSamples();
                    position = thread.attackReleaseWritePos;
                }

                if (ringLength <= 0)
                    return 1.0;

                slot.ringSamplesSeen += (position - slot.lastRingPos + ringLength) % ringLength;
                slot.lastRingPos = position;

                // A whole cycle, plus the latency by which its start is read shifted, plus
                // one block in hand.
                const double needed = ringLength + slot.getLatency() + blockSize;
                return juce::jmin (1.0, (double) slot.ringSamplesSeen / needed);
            }

            case MeasurementAnalysis::hammerstein:
            {
                while (thread.hammersteinPublishing.load())
                    juce::Thread::yield();

                auto* capture = thread.hammersteinLeft.load();

                if (capture != nullptr && capture != slot.lastHammersteinCapture)
                {
                    slot.lastHammersteinCapture = capture;
                    ++slot.hammersteinCaptures;
                }

                // The engine publishes only captures written whole since its start, latency
                // or not: the first one is a whole period. It comes at the end of the second
                // or third sweep period, depending on the latency.
                if (slot.hammersteinCaptures >= 1)
                    return 1.0;

                // Progress only: blocks seen against three sweep periods.
                const int period = juce::jmax (1, (int) (thread.hammersteinDuration * thread.sampleRate));
                return juce::jmin (0.99, slot.blocksSeen * (double) blockSize / (3.0 * period));
            }

            case MeasurementAnalysis::linearImpulse:
            case MeasurementAnalysis::thd:
            case MeasurementAnalysis::imd:
            case MeasurementAnalysis::scope:
            case MeasurementAnalysis::waveshape:
            case MeasurementAnalysis::performance:
                break;
        }

        return blockFraction;
    };

    const auto stage = MeasurementOptions::getAnalysisName (analysisKind);

    for (;;)
    {
        double slowest = 1.0;
        const double now = juce::Time::getMillisecondCounterHiRes();

        for (auto& slot : slots)
        {
            const double fraction = pollSlot (*slot);
            const int blocks = slot->blocksSeen + slot->performanceSeriesSeen;

            if (fraction != slot->lastFraction || blocks != slot->lastBlocks)
            {
                slot->lastFraction = fraction;
                slot->lastBlocks = blocks;
                slot->lastProgressTime = now;
            }
            else if (now - slot->lastProgressTime > stallSeconds * 1000.0)
            {
                return juce::Result::fail (slot->instance->getName() + " stopped processing: no block in "
                                           + juce::String (stallSeconds, 0) + " s");
            }

            // Far more blocks than any procedure needs: it will not finish.
            if (slot->blocksSeen > maximumBlocks && fraction < 1.0)
                return juce::Result::fail ("The " + stage + " measurement of " + slot->instance->getName()
                                           + " did not settle within " + juce::String (maximumBlocks) + " blocks");

            slowest = juce::jmin (slowest, fraction);
        }

        if (progress)
            progress (stage, juce::jlimit (0.0, 1.0, slowest));

        if (slowest >= 1.0)
            break;

        pumpMessages();
    }

    if (analysisKind == MeasurementAnalysis::performance)
        return juce::Result::ok();

    // One more whole block after the last one looked at; stopping then lets the current block
    // finish, so the signal copy and the output belong to the same block.
    for (auto& slot : slots)
    {
        while (slot->thread->blocksProcessed.load() == slot->lastBlockCount)
        {
            if (juce::Time::getMillisecondCounterHiRes() - slot->lastProgressTime > stallSeconds * 1000.0)
                return juce::Result::fail (slot->instance->getName() + " stopped processing: no block in "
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
    auto* object = new juce::DynamicObject();
    summary = juce::var (object);

    object->setProperty ("analysis", MeasurementOptions::getAnalysisName (options.analysis));
    object->setProperty ("sampleRate", options.sampleRate);
    object->setProperty ("blockSize", blockSize);
    object->setProperty ("testFrequencyHz", periods * options.sampleRate / blockSize);

    for (size_t i = 0; i < slots.size(); ++i)
    {
        analysis::CurveTextFormat::SourceCurves slotCurves;
        slotCurves.source = slots[i]->source;
        auto slotSummary = analyseSlot (*slots[i], slotCurves);
        curves.push_back (std::move (slotCurves));

        if (i == 0)
        {
            // Slot 1's figures sit at the top level; slot 2 gets an object of its own.
            for (const auto& property : slotSummary.getDynamicObject()->getProperties())
                object->setProperty (property.name, property.value);
        }
        else
        {
            object->setProperty ("slot2", slotSummary);
        }
    }
}

juce::var MeasurementSession::analyseSlot (Slot& slot, analysis::CurveTextFormat::SourceCurves& slotCurves)
{
    auto& thread = *slot.thread;
    auto& processor = *slot.instance;
    const int blockSize = thread.blockSize;
    const int half = blockSize / 2;
    const float sampleRate = thread.sampleRate;
    const int numChannels = slot.getNumChannels();
    const int latency = slot.getLatency();
    // The bin the engine played and measured: it keeps the periods below Nyquist.
    const int bin = thread.getSinePeriods();

    auto* object = new juce::DynamicObject();
    juce::var result (object);

    auto* pluginObject = new juce::DynamicObject();
    pluginObject->setProperty ("name", processor.getName());
    pluginObject->setProperty ("format", slot.description.pluginFormatName);
    pluginObject->setProperty ("identifier", slot.description.fileOrIdentifier);
    object->setProperty ("plugin", juce::var (pluginObject));
    object->setProperty ("latencySamples", latency);
    object->setProperty ("numChannels", numChannels);

    juce::Array<juce::var> channels;
    auto& outCurves = slotCurves.curves;

    auto spectrumCopy = [&] (int channel)
    {
        const double* spectrum = thread.getOutputSpectrum (channel);
        return std::vector<double> (spectrum, spectrum + blockSize);
    };

    auto addCurve = [&] (analysis::Curve curve, const analysis::PlotAxes& axes)
    {
        convertToAxis (curve, axes);
        outCurves.push_back (std::move (curve));
    };

    switch (options.analysis)
    {
        case MeasurementAnalysis::linearImpulse:
        case MeasurementAnalysis::linearNoise:
        {
            const bool noise = options.analysis == MeasurementAnalysis::linearNoise;

            for (int channel = 0; channel < numChannels; ++channel)
            {
                auto spectrum = spectrumCopy (channel);
                auto* channelObject = new juce::DynamicObject();

                if (noise && ! slot.noisePower[channel].empty())
                {
                    // The averaged power as a zero-phase spectrum: the magnitude curve of
                    // the mean power, in the layout the curve function reads.
                    std::vector<double> averaged ((size_t) blockSize, 0.0);
                    double meanPower = 0.0;

                    for (int k = 0; k <= half; ++k)
                    {
                        const double power = slot.noisePower[channel][(size_t) k] / juce::jmax (1, slot.noiseBlocksSeen);
                        averaged[(size_t) k] = std::sqrt (power);

                        if (k >= 1 && k < half)
                            meanPower += power;
                    }

                    meanPower /= (half - 1);
                    channelObject->setProperty ("levelDb", number (10.0 * std::log10 (meanPower / ((double) blockSize * blockSize) + 1.0e-30)));
                    channelObject->setProperty ("blocksAveraged", slot.noiseBlocksSeen);

                    if (options.linearDisplay == LinearDisplay::magnitude)
                        spectrum = averaged;
                }
                else if (! noise)
                {
                    const double magnitude = std::sqrt (ChannelFigures::binPower (spectrum.data(), blockSize, bin));
                    channelObject->setProperty ("gainDb", number (20.0 * std::log10 (magnitude + 1.0e-15) - options.levelDb));
                }

                channels.add (juce::var (channelObject));
                analysis::Curve curve;

                switch (options.linearDisplay)
                {
                    case LinearDisplay::magnitude:
                        analysis::LinearCurves::computeMagnitude (spectrum.data(), blockSize, sampleRate, noise, linearRangeDb, curve);
                        addCurve (std::move (curve), analysis::LinearCurves::magnitudeAxes (blockSize, sampleRate, noise, linearRangeDb));
                        break;

                    case LinearDisplay::phase:
                        analysis::LinearCurves::computePhase (spectrum.data(), blockSize, latency, curve);
                        addCurve (std::move (curve), analysis::LinearCurves::phaseAxes (blockSize, sampleRate));
                        break;

                    case LinearDisplay::impulseResponse:
                        analysis::LinearCurves::computeImpulseResponse (channel == 0 ? thread.outputLeft.get() : thread.outputRight.get(),
                                                                        blockSize, curve);
                        addCurve (std::move (curve), analysis::LinearCurves::impulseAxes (blockSize, sampleRate));
                        break;
                }
            }
            break;
        }

        case MeasurementAnalysis::thd:
        case MeasurementAnalysis::scope:
        case MeasurementAnalysis::waveshape:
        {
            std::vector<int> order;
            bool fundamentalCameThrough = false;

            for (int channel = 0; channel < numChannels; ++channel)
            {
                auto spectrum = spectrumCopy (channel);
                const double* residual = thread.getResidualSpectrum (channel);
                fundamentalCameThrough = fundamentalCameThrough || ChannelFigures::hasFundamental (spectrum.data(), blockSize, bin);

                auto* channelObject = new juce::DynamicObject();
                channelObject->setProperty ("thdDb", number (ChannelFigures::computeThdDb (spectrum.data(), blockSize, bin)));
                channelObject->setProperty ("thdnDb", number (ChannelFigures::computeThdNDb (spectrum.data(), residual, blockSize, bin)));
                channelObject->setProperty ("gainDb", number (thread.getGainAtTestFrequency (channel)));
                channels.add (juce::var (channelObject));

                const double* output = channel == 0 ? thread.outputLeft.get() : thread.outputRight.get();
                analysis::Curve curve;

                if (options.analysis == MeasurementAnalysis::thd)
                {
                    analysis::HarmonicCurves::computeSpectrum (spectrum.data(), blockSize, sampleRate, channel == 0, curve);
                    addCurve (std::move (curve), analysis::HarmonicCurves::axes (sampleRate, false));
                }
                else if (options.analysis == MeasurementAnalysis::scope)
                {
                    analysis::ScopeCurves::computeTime (output, blockSize, curve);
                    addCurve (std::move (curve), analysis::ScopeCurves::timeAxes (blockSize, sampleRate));
                }
                else
                {
                    // The waveshape's horizontal axis is the input sample value; the offset is
                    // the plug-in's latency, as the oscilloscope's offset starts out.
                    const int inputChannel = juce::jmin (channel, thread.inputCopy.getNumChannels() - 1);
                    analysis::ScopeCurves::computeWaveshape (thread.inputCopy.getReadPointer (inputChannel), output,
                                                             blockSize, latency, order, curve);
                    addCurve (std::move (curve), analysis::ScopeCurves::waveshapeAxes());
                }
            }

            // The engine's figures: not a number where there is no THD to measure (no
            // harmonic below Nyquist), and a placeholder 0 when no tone came through at all.
            // Neither is a measurement, so neither is written as one.
            object->setProperty ("thdDb", fundamentalCameThrough ? number (thread.getThd()) : juce::var());
            object->setProperty ("thdnDb", fundamentalCameThrough ? number (thread.getThdN()) : juce::var());
            break;
        }

        case MeasurementAnalysis::imd:
        {
            const int low = thread.smptePeriodsLow.load();
            const int high = thread.smptePeriodsHigh.load();
            auto first = numChannels > 0 ? spectrumCopy (0) : std::vector<double> ((size_t) blockSize, 0.0);
            std::vector<double> second;

            if (numChannels > 1)
                second = spectrumCopy (1);

            const auto imd = analysis::SmpteImd::compute (first.data(), second.empty() ? nullptr : second.data(),
                                                          blockSize, low, high);
            object->setProperty ("imdPercent", imd.has_value() ? number (*imd) : juce::var());
            object->setProperty ("lowToneHz", low * (double) sampleRate / blockSize);
            object->setProperty ("highToneHz", high * (double) sampleRate / blockSize);

            for (int channel = 0; channel < numChannels; ++channel)
            {
                analysis::Curve curve;
                analysis::HarmonicCurves::computeSpectrum (channel == 0 ? first.data() : second.data(), blockSize,
                                                           sampleRate, channel == 0, curve);
                addCurve (std::move (curve), analysis::HarmonicCurves::axes (sampleRate, false));
            }
            break;
        }

        case MeasurementAnalysis::thdSweep:
        case MeasurementAnalysis::gainSweep:
        {
            const bool gain = options.analysis == MeasurementAnalysis::gainSweep;
            const auto& frequencies = thread.sweepFrequencies;
            const auto axes = analysis::HarmonicCurves::axes (sampleRate, gain);

            auto sweepArray = [&] (const juce::Array<float>& values, const char* key)
            {
                juce::Array<juce::var> points;

                for (int i = 0; i < frequencies.size(); ++i)
                {
                    auto* point = new juce::DynamicObject();
                    point->setProperty ("frequencyHz", (double) frequencies[i]);
                    // −500 dB marks a frequency not measured yet; a THD that cannot be
                    // measured there (no harmonic below Nyquist) is not a number.
                    point->setProperty (key, i < values.size() && values[i] != -500.0f ? number (values[i]) : juce::var());
                    points.add (juce::var (point));
                }

                return juce::var (points);
            };

            auto addSweepCurve = [&] (const juce::Array<float>& values)
            {
                analysis::Curve curve;
                analysis::HarmonicCurves::computeSteppedSweep (frequencies.begin(), frequencies.size(), values.begin(),
                                                               values.size(), sampleRate, gain, curve);
                addCurve (std::move (curve), axes);
            };

            if (! gain)
            {
                object->setProperty ("sweep", sweepArray (thread.sweepThd, "thdDb"));
                addSweepCurve (thread.sweepThd);
            }
            else
            {
                for (int channel = 0; channel < numChannels; ++channel)
                {
                    const auto& values = channel == 0 ? thread.sweepGainLeft : thread.sweepGainRight;
                    auto* channelObject = new juce::DynamicObject();
                    channelObject->setProperty ("sweep", sweepArray (values, "gainDb"));
                    channels.add (juce::var (channelObject));
                    addSweepCurve (values);
                }
            }
            break;
        }

        case MeasurementAnalysis::hammerstein:
        {
            analysis::HammersteinSweep sweep;
            sweep.duration = thread.hammersteinDuration;
            sweep.startFrequency = thread.hammersteinStart;
            sweep.endFrequency = thread.hammersteinEnd;
            sweep.sampleRate = sampleRate;
            sweep.amplitude = thread.harmonicAmplitude.load();

            analysis::HammersteinModel model;
            analysis::HammersteinSpectra spectra;
            const double* capture = thread.hammersteinLeft.load();
            const bool analysed = capture != nullptr && model.analyse (capture, sweep, options.order, spectra);

            object->setProperty ("order", options.order);

            if (analysed)
            {
                std::vector<analysis::Curve> branches;
                const int count = analysis::HammersteinModel::computeBranchCurves (spectra, options.order, sampleRate, branches);
                const auto axes = analysis::HammersteinModel::axes (sampleRate);
                juce::Array<juce::var> branchFigures;

                for (int n = 0; n < count; ++n)
                {
                    auto curve = branches[(size_t) n];
                    convertToAxis (curve, axes);

                    // The branch's level at the point nearest the test frequency.
                    const double testFrequency = bin * (double) sampleRate / blockSize;
                    const auto nearest = std::min_element (curve.begin(), curve.end(), [&] (auto& a, auto& b)
                                                           { return std::abs (a.x - testFrequency) < std::abs (b.x - testFrequency); });

                    auto* branch = new juce::DynamicObject();
                    branch->setProperty ("branch", n + 1);
                    branch->setProperty ("levelDbAtTestFrequency", nearest != curve.end() ? number (nearest->y) : juce::var());
                    branchFigures.add (juce::var (branch));
                    outCurves.push_back (std::move (curve));
                }

                object->setProperty ("branches", branchFigures);
            }
            else
            {
                analysisError = "The Hammerstein analysis of " + processor.getName() + " failed: no usable capture of "
                              + juce::String (sweep.getLength()) + " samples";
            }
            break;
        }

        case MeasurementAnalysis::dynamicsRamp:
        {
            const float minimum = thread.dynamicResponseMin.load();
            const float maximum = thread.dynamicResponseMax.load();
            const float step = thread.dynamicResponseStep.load();
            const int steps = thread.dynamicResponseSteps.load();
            const auto axes = analysis::DynamicsCurves::rampAxes (minimum, maximum);

            for (int channel = 0; channel < numChannels; ++channel)
            {
                const auto& levels = channel == 0 ? thread.dynamicResponseLeft : thread.dynamicResponseRight;
                juce::Array<juce::var> points;

                for (int i = 0; i < steps && i < (int) levels.size(); ++i)
                {
                    auto* point = new juce::DynamicObject();
                    point->setProperty ("inputDb", minimum + i * step);
                    point->setProperty ("outputDb", number (levels[(size_t) i]));
                    points.add (juce::var (point));
                }

                auto* channelObject = new juce::DynamicObject();
                channelObject->setProperty ("ramp", points);
                channels.add (juce::var (channelObject));

                analysis::Curve curve;
                analysis::DynamicsCurves::computeRamp (levels.data(), (int) levels.size(), steps, minimum, maximum, step, curve);
                addCurve (std::move (curve), axes);
            }
            break;
        }

        case MeasurementAnalysis::attackRelease:
        {
            float times[3], levels[3];

            for (int i = 0; i < 3; ++i)
            {
                times[i] = thread.attackReleaseTimes[i].load();
                levels[i] = thread.attackReleaseLevels[i].load();
            }

            const auto& ring = thread.attackReleaseBuffer;
            const int ringLength = ring.getNumSamples();
            const int points = analysis::DynamicsCurves::getNumAttackReleasePoints (ringLength, thread.preRollSeconds,
                                                                                    times[0], times[1], times[2]);
            const auto axes = analysis::DynamicsCurves::attackReleaseAxes (times[0], times[1], times[2], levels[1]);
            object->setProperty ("burstSeconds", juce::Array<juce::var> { times[0], times[1], times[2] });
            object->setProperty ("burstInputDb", juce::Array<juce::var> { levels[0], levels[1], levels[2] });

            for (int channel = 0; channel < numChannels && channel < ring.getNumChannels(); ++channel)
            {
                analysis::Curve curve;
                analysis::DynamicsCurves::computeAttackRelease (ring.getReadPointer (channel), ringLength, latency,
                                                               thread.preRollSeconds, sampleRate, points, axes, curve);

                // Peak output of the second half of each burst, when the plug-in has settled.
                juce::Array<juce::var> peaks;
                const int start = (int) (thread.preRollSeconds * sampleRate);
                int burstStart = 0;

                for (int b = 0; b < 3; ++b)
                {
                    const int length = (int) (times[b] * sampleRate);
                    double peak = 0.0;

                    for (int i = burstStart + length / 2; i < burstStart + length; ++i)
                        peak = juce::jmax (peak, std::abs (ring.getSample (channel, (latency + start + i) % juce::jmax (1, ringLength))));

                    peaks.add (number (peak > 0.0 ? 20.0 * std::log10 (peak) : -300.0));
                    burstStart += length;
                }

                auto* channelObject = new juce::DynamicObject();
                channelObject->setProperty ("burstOutputPeakDb", peaks);
                channels.add (juce::var (channelObject));
                addCurve (std::move (curve), axes);
            }
            break;
        }

        case MeasurementAnalysis::performance:
        {
            // The view's vertical range spans both slots' times.
            analysis::PerformanceRange range;

            for (auto& other : slots)
                range.include (other->performanceMinimum.data(), analysis::PerformanceRange::numTimes);

            const int chunk = blockSize / analysis::PerformanceRange::numTimes;
            juce::Array<juce::var> points;

            for (int i = 0; i < analysis::PerformanceRange::numTimes; ++i)
            {
                auto* point = new juce::DynamicObject();
                point->setProperty ("bufferSize", (i + 1) * chunk);
                point->setProperty ("milliseconds", number (slot.performanceMinimum[(size_t) i]));
                points.add (juce::var (point));
            }

            object->setProperty ("performance", points);

            analysis::Curve curve;
            range.computeCurve (slot.performanceMinimum.data(), curve);
            addCurve (std::move (curve), range.axes (blockSize));
            break;
        }
    }

    object->setProperty ("channels", channels);
    return result;
}
