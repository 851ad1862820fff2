/*
 * Runs one plug-in in a process of its own for the program. A reader thread takes XML requests off
 * the control channel and queues each to the message thread, where handle answers it with a reply
 * carrying the request's id (setParameter gets none). Audio goes through a shared memory region:
 * the program posts a request number, the audio thread processes the region's channels in place
 * and posts that number back. Parameter values are mirrored into the region as they change, and a
 * 50 ms timer sends the plug-in's state when it differs from the last one sent. Until a load
 * succeeds, every other request fails.
 */
#include "worker/PluginHostChild.h"
#include "worker/PluginFormatByName.h"
#include "engine/AllocationCounter.h"
#include "engine/RealtimeCallCounter.h"
#include "engine/PluginInstantiation.h"
#include "plugins/ChildProtocol.h"
#include "plugins/PluginSearchPaths.h"

#include <cstdlib>
#include <map>

#include <sys/mman.h>
#include <unistd.h>

namespace
{
    // Every send waits at most ten seconds for the channel.
    constexpr int replyTimeoutMs = 10000;
}

PluginHostChild::PluginHostChild (int controlFd, int sharedMemoryFd)
    : channel (controlFd)
{
    // The mapping stays valid once its descriptor is closed; if mapping fails, exchange stays
    // null.
    void* region = ::mmap (nullptr, ChildAudioExchange::regionSize(), PROT_READ | PROT_WRITE, MAP_SHARED, sharedMemoryFd, 0);
    ::close (sharedMemoryFd);

    if (region != MAP_FAILED)
        exchange = static_cast<ChildAudioExchange*> (region);

    // The MIDI buffer's storage is reserved once, off the audio thread.
    midi.ensureSize (4096);
}

PluginHostChild::~PluginHostChild()
{
    // The timer stops first so that timerCallback cannot reach the plug-in while it is being torn
    // down.
    stopTimer();

    if (exchange != nullptr && audio.joinable())
    {
        // runAudio returns when it reads stopRequest; the wake rouses it if it is asleep in
        // awaitChange.
        exchange->request.store (ChildAudioExchange::stopRequest);
        ChildAudioExchange::wake (exchange->request);
        audio.join();
    }

    // Shutting the channel makes receive return null, which ends the reader's loop.
    channel.shutdown();

    if (reader.joinable())
        reader.join();

    // The editor window goes before the plug-in it shows.
    window.reset();
    plugin.reset();

    if (exchange != nullptr)
        ::munmap (exchange, ChildAudioExchange::regionSize());
}

void PluginHostChild::start()
{
    // The first message carries this process's id, before any request is read.
    juce::XmlElement hello (ChildProtocol::ready);
    hello.setAttribute ("pid", (int) ::getpid());
    channel.send (hello, replyTimeoutMs);

    reader = std::thread ([this]
    {
        juce::Thread::setCurrentThreadName ("Child control");

        while (auto message = channel.receive())
        {
            // callAsync needs a copyable callable, so the message moves from unique to shared
            // ownership.
            std::shared_ptr<juce::XmlElement> shared (message.release());
            juce::MessageManager::callAsync ([this, shared] { handle (*shared); });
        }

        // The program has gone or let go of this slot: nothing of the plug-in is worth
        // waiting for, not even a window or a thread stuck in its code.
        std::_Exit (0);
    });
}

//==============================================================================
void PluginHostChild::sendReply (const juce::XmlElement& request, std::unique_ptr<juce::XmlElement> reply)
{
    // A null reply becomes a plain one; the tag is forced and the request's id copied so the
    // program can match them, and ok defaults to 1 unless already set.
    if (reply == nullptr)
        reply = std::make_unique<juce::XmlElement> (ChildProtocol::reply);

    reply->setTagName (ChildProtocol::reply);
    reply->setAttribute ("id", request.getIntAttribute ("id"));

    if (! reply->hasAttribute ("ok"))
        reply->setAttribute ("ok", 1);

    channel.send (*reply, replyTimeoutMs);
}

void PluginHostChild::handle (const juce::XmlElement& message)
{
    using namespace ChildProtocol;
    auto reply = std::make_unique<juce::XmlElement> (ChildProtocol::reply);

    // load is the one request answered with no plug-in loaded.
    if (message.hasTagName (load))
    {
        sendReply (message, loadPlugin (message));
        return;
    }

    if (plugin == nullptr)
    {
        reply->setAttribute ("ok", 0);
        reply->setAttribute ("error", "no plug-in loaded");
        sendReply (message, std::move (reply));
        return;
    }

    // An out-of-range or missing index, read as -1, yields a null parameter.
    auto* parameter = plugin->getParameters()[message.getIntAttribute ("index", -1)];

    if (message.hasTagName (setParameter))
    {
        if (parameter != nullptr)
        {
            const auto value = (float) message.getDoubleAttribute ("value");
            parameter->setValue (value);
            // Remembered so that prepare can restore this value should the format rebuild the
            // plug-in.
            valuesSetByProgram[message.getIntAttribute ("index")] = value;
        }

        // No reply is sent, so this request returns before the shared tail.
        publishParameters();
        stateChanged = true;
        return;   // no reply
    }

    if (message.hasTagName (prepare))
    {
        // Double precision needs both the request and the plug-in's support.
        const bool useDouble = message.getBoolAttribute ("double") && plugin->supportsDoublePrecisionProcessing();
        plugin->setProcessingPrecision (useDouble ? juce::AudioProcessor::doublePrecision : juce::AudioProcessor::singlePrecision);
        plugin->setRateAndBufferSizeDetails (message.getDoubleAttribute ("sampleRate"), message.getIntAttribute ("blockSize"));
        // A format may make its plug-in anew here from the state it reads off it (LV2 in JUCE
        // does), which loses a value set but not yet processed: the program's values stay.
        std::map<int, float> pending;
        // Only values the plug-in still holds are kept: set 0.5 and still 0.5 is restored after
        // prepare, while one the plug-in has since moved is dropped.
        for (auto [index, value] : valuesSetByProgram)
            if (auto* p = plugin->getParameters()[index]; p != nullptr && p->getValue() == value)
                pending[index] = value;

        plugin->prepareToPlay (message.getDoubleAttribute ("sampleRate"), message.getIntAttribute ("blockSize"));

        // A kept value is set again only where prepareToPlay left it different.
        for (auto [index, value] : pending)
            if (auto* p = plugin->getParameters()[index]; p->getValue() != value)
                p->setValue (value);

        valuesSetByProgram.clear();
        // Prepare may change latency and buses, so the reply reports them again.
        describeLayout (*reply);
    }
    else if (message.hasTagName (release))
    {
        plugin->releaseResources();
    }
    else if (message.hasTagName (reset))
    {
        plugin->reset();
    }
    else if (message.hasTagName (getText))
    {
        // current asks for the text of the present value; otherwise the text of the given value,
        // up to 1024 characters.
        if (parameter != nullptr)
            reply->setAttribute ("text", message.getBoolAttribute ("current") ? parameter->getCurrentValueAsText()
                                                                              : parameter->getText ((float) message.getDoubleAttribute ("value"), 1024));
    }
    else if (message.hasTagName (getValueForText))
    {
        if (parameter != nullptr)
            reply->setAttribute ("value", parameter->getValueForText (message.getStringAttribute ("text")));
    }
    else if (message.hasTagName (getState))
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        reply->setAttribute ("data", state.toBase64Encoding());
    }
    else if (message.hasTagName (setState))
    {
        juce::MemoryBlock state;
        state.fromBase64Encoding (message.getStringAttribute ("data"));
        // Marked so that the timer reports the new state.
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        stateChanged = true;
    }
    else if (message.hasTagName (openEditor))
    {
        window.reset();
        // Any open window is closed before a new one is made; slot defaults to 1.
        window = std::make_unique<PluginWindow> (plugin->getName(), message.getIntAttribute ("slot", 1), *plugin,
                                                 [this]
                                                 {
                                                     // Closing from the window deletes it and tells the
                                                     // program.
                                                     window.reset();
                                                     channel.send (juce::XmlElement (editorClosed), replyTimeoutMs);
                                                 },
                                                 message.getBoolAttribute ("generic"));
        window->toFront (true);
    }
    else if (message.hasTagName (closeEditor))
    {
        window.reset();
    }
    else
    {
        reply->setAttribute ("ok", 0);
        reply->setAttribute ("error", "unknown request " + message.getTagName());
    }

    // Any request may move parameters, so changes are published and the state marked after each
    // one.
    if (publishParameters())
        stateChanged = true;

    sendReply (message, std::move (reply));
}

juce::AudioPluginFormat* PluginHostChild::getFormat (const juce::String& formatName)
{
    // Formats are made on first use and then reused by name.
    for (auto* format : formats.getFormats())
        if (format->getName() == formatName)
            return format;

    auto format = PluginFormatByName::create (formatName);

    if (format == nullptr)
        return nullptr;

    // The format manager takes ownership; the format just added is its last.
    formats.addFormat (format.release());
    return formats.getFormats().getLast();
}

std::unique_ptr<juce::XmlElement> PluginHostChild::loadPlugin (const juce::XmlElement& request)
{
    auto reply = std::make_unique<juce::XmlElement> (ChildProtocol::reply);
    // fail moves the reply out, so it is only ever called in a return.
    auto fail = [&reply] (const juce::String& title, const juce::String& error)
    {
        reply->setAttribute ("ok", 0);
        reply->setAttribute ("title", title);
        reply->setAttribute ("error", error);
        return std::move (reply);
    };

    // One plug-in per process.
    if (plugin != nullptr)
        return fail ("Plugin could not be loaded", "Error: a plug-in is loaded already");

    juce::PluginDescription description;
    auto* xml = request.getFirstChildElement();

    // The description travels as the request's first child element.
    if (xml == nullptr || ! description.loadFromXml (*xml))
        return fail ("Plugin could not be loaded", "Error: unreadable description");

    auto* format = getFormat (description.pluginFormatName);

    if (format == nullptr)
        return fail ("Plugin could not be loaded", "Error: no such format: " + description.pluginFormatName);

    if (description.pluginFormatName == "LV2")
    {
        const juce::FileSearchPath folders (request.getStringAttribute ("lv2Folders"));
        if (folders.getNumPaths() > 0)
            PluginSearchPaths::loadLv2Folders (formats, folders);
    }

    slot = request.getIntAttribute ("slot", 1);

    PluginInstantiation::Failure failure;
    plugin = PluginInstantiation::create (*format, description, request.getDoubleAttribute ("sampleRate"),
                                          request.getIntAttribute ("blockSize"), failure);

    if (plugin == nullptr)
        return fail (failure.title, failure.message);

    // The engine switches every bus on before it sizes its buffers; the program's side sees
    // the layout that results.
    plugin->enableAllBuses();

    const auto& parameters = plugin->getParameters();
    // Parameters past maxParameters are described and mirrored for none of their indices.
    const int numParameters = juce::jmin (parameters.size(), ChildAudioExchange::maxParameters);

    if (juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()) > ChildAudioExchange::maxChannels)
    {
        // The plug-in is dropped before the failure reply, so a later load may still succeed.
        plugin.reset();
        return fail ("Plugin could not be loaded", "Error: more than " + juce::String (ChildAudioExchange::maxChannels)
                                                   + " channels cannot be run in a separate process");
    }

    reply->setAttribute ("name", plugin->getName());
    reply->setAttribute ("supportsDouble", plugin->supportsDoublePrecisionProcessing());
    reply->setAttribute ("hasEditor", plugin->hasEditor());
    reply->setAttribute ("tail", plugin->getTailLengthSeconds());
    reply->setAttribute ("acceptsMidi", plugin->acceptsMidi());
    reply->setAttribute ("producesMidi", plugin->producesMidi());
    describeLayout (*reply);

    for (int i = 0; i < numParameters; ++i)
    {
        auto* p = parameters[i];
        auto* e = reply->createNewChildElement (ChildProtocol::parameter);

        // An id is sent only for parameters that have one.
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            e->setAttribute ("id", hosted->getParameterID());

        e->setAttribute ("name", p->getName (1024));
        e->setAttribute ("label", p->getLabel());
        e->setAttribute ("value", p->getValue());
        e->setAttribute ("default", p->getDefaultValue());
        e->setAttribute ("steps", p->getNumSteps());
        e->setAttribute ("discrete", p->isDiscrete());
        e->setAttribute ("boolean", p->isBoolean());
        e->setAttribute ("automatable", p->isAutomatable());
        e->setAttribute ("meta", p->isMetaParameter());
        e->setAttribute ("inverted", p->isOrientationInverted());
        e->setAttribute ("category", (int) p->getCategory());
    }

    exchange->numParameters = numParameters;
    // -1 is no normalised value, so the first publish writes every parameter.
    lastPublished.assign ((size_t) numParameters, -1.0f);
    publishParameters();
    stateChanged = true;   // the first report goes with the first timer call

    // What has been asked so far is read here, not by the new thread: the program may ask
    // for the first block before that thread has run at all.
    const auto handled = exchange->request.load();
    // The audio thread starts from the request number read just above.
    audio = std::thread ([this, handled] { runAudio (handled); });
    startTimer (50);
    return reply;
}

void PluginHostChild::describeLayout (juce::XmlElement& reply) const
{
    reply.setAttribute ("latency", plugin->getLatencySamples());
    reply.setAttribute ("double", plugin->isUsingDoublePrecision());
    // Earlier bus elements are removed, so describing the same reply twice leaves one set.
    reply.deleteAllChildElementsWithTagName (ChildProtocol::bus);

    for (const bool isInput : { true, false })
    {
        for (int i = 0; i < plugin->getBusCount (isInput); ++i)
        {
            auto* bus = plugin->getBus (isInput, i);
            auto* e = reply.createNewChildElement (ChildProtocol::bus);
            e->setAttribute ("input", isInput);
            e->setAttribute ("name", bus->getName());
            // The channel count comes from the bus's last enabled layout, even when the bus is off
            // now.
            e->setAttribute ("channels", bus->getLastEnabledLayout().size());
            e->setAttribute ("enabled", bus->isEnabled());
        }
    }
}

bool PluginHostChild::publishParameters()
{
    if (plugin == nullptr)
        return false;

    const auto& parameters = plugin->getParameters();
    bool changed = false;

    // Only values the plug-in itself changed are written: a value the program has just set
    // and not yet sent must not be overwritten by the old one.
    for (size_t i = 0; i < lastPublished.size(); ++i)
    {
        // A value is written only when it differs from the last one published for that index.
        const float value = parameters[(int) i]->getValue();

        if (value != lastPublished[i])
        {
            lastPublished[i] = value;
            exchange->parameterValues[i].store (value);
            changed = true;
        }
    }

    return changed;
}

void PluginHostChild::reportState()
{
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    // The look is timed whether or not the state changed, which restarts the one-second wait.
    stateLookedAt = juce::Time::getMillisecondCounter();

    if (state == reportedState)
        return;

    juce::XmlElement message (ChildProtocol::state);
    message.setAttribute ("data", state.toBase64Encoding());

    // reportedState moves only on a successful send, so a failed one is retried at the next look.
    if (channel.send (message, replyTimeoutMs))
        reportedState = std::move (state);
}

void PluginHostChild::timerCallback()
{
    if (publishParameters())
        stateChanged = true;

    // The values themselves reach the program at once through the shared region; the state
    // follows at most four times a second while they change. A plug-in's state may also
    // change without any parameter (in its own window, say): once a second it is looked at
    // anyway.
    const auto sinceLook = juce::Time::getMillisecondCounter() - stateLookedAt;

    // Changed with 300 ms since the last look reports now; unchanged with 600 ms waits; any state
    // is looked at after 1000 ms.
    if ((stateChanged && sinceLook >= 250) || sinceLook >= 1000)
    {
        stateChanged = false;
        reportState();
    }
}

//==============================================================================
template <typename Sample>
void PluginHostChild::processShared (int numChannels, int numSamples)
{
    // Channel pointers sit in a fixed array on the stack, so nothing is allocated per block.
    Sample* channels[ChildAudioExchange::maxChannels];

    for (int c = 0; c < numChannels; ++c)
    {
        if constexpr (std::is_same_v<Sample, double>)
            channels[c] = exchange->doubleChannel (c);
        else
            channels[c] = exchange->floatChannel (c);
    }

    // Fewer channels than the preallocated space of an AudioBuffer: referring allocates nothing.
    juce::AudioBuffer<Sample> buffer (channels, numChannels, numSamples);

    // The host's thread's denormal flags hold for the plug-in here too (a register write, no
    // system call); this thread runs nothing else, so they can stay as the last call left them.
    const bool flush = exchange->flushDenormals != 0;

    // The flags are written only when they differ from the wanted setting.
    if (juce::FloatVectorOperations::areDenormalsDisabled() != flush)
        juce::FloatVectorOperations::disableDenormalisedNumberSupport (flush);

    // The call counts only when the host asks for them: reading the kernel counters around the
    // call is a system call each side.
    const bool countCalls = exchange->countCalls != 0;
    AllocationCounter::beginPluginCall();

    if (countCalls)
        RealtimeCallCounter::beginPluginCall();

    plugin->processBlock (buffer, midi);

    if (countCalls)
        RealtimeCallCounter::endPluginCall (exchange->calls);
    else
        exchange->calls.clear();

    exchange->allocations = AllocationCounter::endPluginCall();
    // Emptied so that each block starts with no events.
    midi.clear();
}

void PluginHostChild::runAudio (std::uint32_t handled)
{
    juce::Thread::setCurrentThreadName ("Child audio");

    for (;;)
    {
        // Acquire makes the channel data and counts the program wrote before its request visible
        // here.
        auto request = exchange->request.load (std::memory_order_acquire);

        // The same number means nothing new: sleep until the request changes.
        if (request == handled)
        {
            ChildAudioExchange::awaitChange (exchange->request, handled, exchange->childSleeping, nullptr);
            continue;
        }

        if (request == ChildAudioExchange::stopRequest)
            return;

        // Counts from the region are clamped to its limits, so a negative count becomes 0 and a
        // larger one the maximum.
        const int numChannels = juce::jlimit (0, ChildAudioExchange::maxChannels, (int) exchange->numChannels);
        const int numSamples = juce::jlimit (0, ChildAudioExchange::maxSamples, (int) exchange->numSamples);

        if (exchange->doublePrecision != 0 && plugin->isUsingDoublePrecision())
            processShared<double> (numChannels, numSamples);
        else
            processShared<float> (numChannels, numSamples);

        // Latency is refreshed after every block, as the plug-in may change it.
        exchange->latencySamples = plugin->getLatencySamples();
        handled = request;
        // Posting the request number back marks this block done and wakes the program if it
        // sleeps.
        ChildAudioExchange::post (exchange->reply, request, exchange->hostSleeping);
    }
}
