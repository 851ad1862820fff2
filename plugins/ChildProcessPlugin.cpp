/*
 * Runs a plug-in in a separate worker process and presents it to the host as a
 * juce::AudioPluginInstance. create() makes a shared-memory region and a socket pair, spawns the
 * worker with them as descriptors 3 and 4, and loads the plug-in over the socket before building
 * the proxy. After that, control messages go through post() and request(), and a reader thread
 * (readMessages) files their replies by id. Audio goes piece by piece through the shared region in
 * processInChild(). When the child hangs or the connection ends, the child is killed, and the
 * reader reaps it, records a fault message and sets failed, so that later calls return at once.
 */
#include "plugins/ChildProcessPlugin.h"
#include "engine/AllocationCounter.h"
#include "engine/RealtimeCallCounter.h"
#include "plugins/ChildProtocol.h"
#include "plugins/ChildSpawn.h"
#include "plugins/PluginSearchPaths.h"

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    // Numbers the shared-memory names within this process, so two slots created at the same time
    // never ask for the same name.
    std::atomic<int> regionCounter { 0 };

    /** Waits for the child to end, up to `milliseconds`, then kills it: its wait status. */
    int reap (pid_t child, int milliseconds)
    {
        // waitpid is polled with WNOHANG every 2 ms rather than blocking, so a child that does not
        // exit cannot hold the caller beyond `milliseconds`.
        int status = 0;
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + milliseconds;

        for (;;)
        {
            const auto result = ::waitpid (child, &status, WNOHANG);

            if (result == child)
                return status;

            // An error other than EINTR yields status 0, which describeEnd() reads as an exit with
            // code 0.
            if (result < 0 && errno != EINTR)
                return 0;

            if (juce::Time::getMillisecondCounterHiRes() >= deadline)
                break;

            // Not the audio path: a child that closed its end is normally gone in a moment.
            juce::Thread::sleep (2);
        }

        return ChildSpawn::killAndReap (child);
    }

    // The first matching case wins: a hang over a signal, a signal over an exit. For example,
    // hungActivity "loading" with 2.5 s gives "X hung while loading (no answer within 2.5 s)", and
    // 10.0 s is trimmed to "10".
    juce::String describeEnd (const juce::String& name, int status, const char* activity, const char* hungActivity, double timeoutSeconds)
    {
        const juce::String during = activity != nullptr ? juce::String (" while ") + activity : juce::String();

        if (hungActivity != nullptr)
            return name + " hung while " + hungActivity + " (no answer within " + juce::String (timeoutSeconds, 1).trimCharactersAtEnd ("0").trimCharactersAtEnd (".") + " s)";

        if (WIFSIGNALED (status))
            return name + " crashed (signal " + juce::String (WTERMSIG (status)) + ")" + during;

        if (WIFEXITED (status))
            return name + " quit unexpectedly (exit code " + juce::String (WEXITSTATUS (status)) + ")" + during;

        return name + " stopped unexpectedly" + during;
    }

    /** The child's two file descriptors are moved above the ones the child gets them as. */
    int moveHigh (int fd)
    {
        // F_DUPFD_CLOEXEC returns the lowest free descriptor at or above 64, so neither source
        // descriptor already sits on 3 or 4, the numbers they receive in the child.
        const int high = ::fcntl (fd, F_DUPFD_CLOEXEC, 64);
        ::close (fd);
        return high;
    }

    // Splits a nanosecond count into whole seconds and the rest, e.g. 1 500 000 000 ns into 1 s
    // and 500 000 000 ns, the relative time-out form the futex wait takes.
    timespec toTimespec (std::chrono::nanoseconds remaining) noexcept
    {
        timespec t;
        t.tv_sec = (time_t) (remaining.count() / 1000000000);
        t.tv_nsec = (long) (remaining.count() % 1000000000);
        return t;
    }
}

//==============================================================================
class ChildProcessPlugin::Parameter : public juce::HostedAudioProcessorParameter
{
public:
    // A proxy parameter. Its fixed attributes come from the child's load reply, and its value
    // lives in the shared region at this index, so reading it costs no message. When the element
    // lacks them, the id falls back to the index and automatable falls back to true.
    Parameter (ChildProcessPlugin& ownerToUse, int indexInChild, const juce::XmlElement& e)
        : owner (ownerToUse), index (indexInChild),
          id (e.getStringAttribute ("id", juce::String (indexInChild))),
          name (e.getStringAttribute ("name")), label (e.getStringAttribute ("label")),
          defaultValue ((float) e.getDoubleAttribute ("default")),
          numSteps (e.getIntAttribute ("steps", juce::AudioProcessor::getDefaultNumParameterSteps())),
          discrete (e.getBoolAttribute ("discrete")), boolean (e.getBoolAttribute ("boolean")),
          automatable (e.getBoolAttribute ("automatable", true)), meta (e.getBoolAttribute ("meta")),
          inverted (e.getBoolAttribute ("inverted")),
          category ((Category) e.getIntAttribute ("category"))
    {
    }

    float getValue() const override
    {
        // Reads the shared slot, which the child rewrites when its plug-in's value changes; the
        // slot stays readable after the child has gone.
        return owner.exchange->parameterValues[index].load();
    }

    void setValue (float newValue) override
    {
        // Stored locally first so that getValue() returns the new value at once; the message to
        // the child is posted without waiting for a reply.
        owner.exchange->parameterValues[index].store (newValue);

        juce::XmlElement message (ChildProtocol::setParameter);
        message.setAttribute ("index", index);
        message.setAttribute ("value", newValue);
        owner.post (message);
    }

    juce::String getText (float value, int maximumLength) const override
    {
        {
            // Texts are cached per exact float value, so a repeated value needs no round trip to
            // the child.
            const std::lock_guard<std::mutex> lock (textMutex);
            if (auto found = texts.find (value); found != texts.end())
                return found->second.substring (0, maximumLength);
        }

        juce::XmlElement message (ChildProtocol::getText);
        message.setAttribute ("index", index);
        message.setAttribute ("value", value);

        if (auto reply = owner.request (message, "describing a parameter value"))
        {
            const auto text = reply->getStringAttribute ("text");
            const std::lock_guard<std::mutex> lock (textMutex);

            // The whole cache is emptied once it holds more than 256 entries, which bounds its
            // size without tracking use.
            if (texts.size() > 256)
                texts.clear();

            texts[value] = text;
            return text.substring (0, maximumLength);
        }

        // With no reply (child gone, failed or refusing), the value itself is shown, rounded to
        // three decimal places.
        return juce::String (value, 3).substring (0, maximumLength);
    }

    juce::String getCurrentValueAsText() const override
    {
        // Formats describe their current values in their own way (LADSPA in its own units).
        juce::XmlElement message (ChildProtocol::getText);
        message.setAttribute ("index", index);
        // The "current" attribute asks for the text of the child's present value, so no value is
        // sent, and the answer is not cached.
        message.setAttribute ("current", 1);

        if (auto reply = owner.request (message, "describing a parameter value"))
            return reply->getStringAttribute ("text");

        return juce::String (getValue(), 3);
    }

    float getValueForText (const juce::String& text) const override
    {
        juce::XmlElement message (ChildProtocol::getValueForText);
        message.setAttribute ("index", index);
        message.setAttribute ("text", text);

        // A failed request returns the current value, which leaves the parameter unchanged for
        // callers that apply the result.
        if (auto reply = owner.request (message, "reading a parameter value"))
            return (float) reply->getDoubleAttribute ("value");

        return getValue();
    }

    juce::String getParameterID() const override            { return id; }
    juce::String getName (int maximumLength) const override { return name.substring (0, maximumLength); }
    juce::String getLabel() const override                  { return label; }
    float getDefaultValue() const override                  { return defaultValue; }
    int getNumSteps() const override                        { return numSteps; }
    bool isDiscrete() const override                        { return discrete; }
    bool isBoolean() const override                         { return boolean; }
    bool isAutomatable() const override                     { return automatable; }
    bool isMetaParameter() const override                   { return meta; }
    bool isOrientationInverted() const override             { return inverted; }
    Category getCategory() const override                   { return category; }

private:
    ChildProcessPlugin& owner;
    const int index;
    const juce::String id, name, label;
    const float defaultValue;
    const int numSteps;
    const bool discrete, boolean, automatable, meta, inverted;
    const Category category;

    mutable std::mutex textMutex;
    mutable std::map<float, juce::String> texts;
};

//==============================================================================
void ChildProcessPlugin::Cancellation::cancel()
{
    // The flag and pid share a mutex with childStarted() and childHandedOver(), so a cancel either
    // sees the pid before hand-over or not at all.
    const std::lock_guard<std::mutex> lock (mutex);
    cancelled = true;

    // Not yet reaped (create() reaps it only after childHandedOver()): the id is still its.
    if (pid > 0)
        ::kill (pid, SIGKILL);
}

bool ChildProcessPlugin::Cancellation::isCancelled() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return cancelled;
}

pid_t ChildProcessPlugin::Cancellation::getChildPid() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return pid;
}

// Records the pid and tells create() whether a cancel came first; in that case cancel() had no pid
// to kill, so create() kills the child itself.
bool ChildProcessPlugin::Cancellation::childStarted (pid_t child)
{
    const std::lock_guard<std::mutex> lock (mutex);
    pid = child;
    return ! cancelled;
}

void ChildProcessPlugin::Cancellation::childHandedOver()
{
    const std::lock_guard<std::mutex> lock (mutex);
    // After this, cancel() only sets the flag.
    pid = -1;
}

//==============================================================================
std::unique_ptr<ChildProcessPlugin> ChildProcessPlugin::create (const juce::PluginDescription& description, double sampleRate,
                                                                int blockSize, const Options& options,
                                                                PluginInstantiation::Failure& failure, bool* childFault,
                                                                Cancellation* cancellation)
{
    // childFault stays false for failures before the child runs and for load errors the plug-in
    // reports itself; it becomes true only when the child dies, hangs or breaks the connection
    // outside a cancellation.
    if (childFault != nullptr)
        *childFault = false;

    if (PluginInstantiation::refuses (description, failure))
        return nullptr;

    auto cancelled = [&failure, &description]
    {
        failure = { "Plugin could not be loaded", "Error: loading " + description.name + " was cancelled" };
        return nullptr;
    };

    if (cancellation != nullptr && cancellation->isCancelled())
        return cancelled();

    auto refuse = [&failure, &description] (const juce::String& why)
    {
        failure = { "Plugin could not be loaded", "Error: " + description.name + ": " + why };
        return nullptr;
    };

    const auto worker = options.workerExecutable != juce::File() ? options.workerExecutable
                                                                 : PluginSearchPaths::findWorkerExecutable();

    if (! worker.existsAsFile())
        return refuse ("the program that runs plug-ins in a separate process was not found (" + worker.getFullPathName() + ")");

    // The shared region: a file of POSIX shared memory that only the two processes hold (its
    // name is gone as soon as it is made).
    const auto regionName = "/klanquist-slot-" + juce::String ((int) ::getpid()) + "-" + juce::String (++regionCounter);
    // O_EXCL makes the call fail instead of sharing a region if the name is already taken.
    int memoryFd = ::shm_open (regionName.toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

    if (memoryFd < 0)
        return refuse ("no shared memory (" + juce::String (std::strerror (errno)) + ")");

    ::shm_unlink (regionName.toRawUTF8());

    void* region = MAP_FAILED;

    // regionSize() is the header plus 16 channels × 65536 doubles, i.e. 8 MiB of audio area.
    if (::ftruncate (memoryFd, (off_t) ChildAudioExchange::regionSize()) == 0)
        region = ::mmap (nullptr, ChildAudioExchange::regionSize(), PROT_READ | PROT_WRITE, MAP_SHARED, memoryFd, 0);

    if (region == MAP_FAILED)
    {
        ::close (memoryFd);
        return refuse ("no shared memory (" + juce::String (std::strerror (errno)) + ")");
    }

    // Placement new runs the default member initialisers, so request and reply are 0 before the
    // child maps the region.
    auto* exchange = new (region) ChildAudioExchange();
    // The mapping stays valid after memoryFd is closed. unmap releases it on each early return
    // before hand-over, and the proxy's destructor releases it afterwards.
    auto unmap = [exchange] { ::munmap (exchange, ChildAudioExchange::regionSize()); };

    int sockets[2];

    // sockets[0] stays here as the control channel, and sockets[1] goes to the child.
    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
    {
        ::close (memoryFd);
        unmap();
        return refuse ("no connection to the child process");
    }

    memoryFd = moveHigh (memoryFd);
    const int childSocket = moveHigh (sockets[1]);

    // The child gets the socket as descriptor 3 and the region as 4.
    pid_t child = -1;
    // spawned is an errno value, 0 on success. After a fork the child holds its own copies of the
    // descriptors, so both are closed here either way.
    const int spawned = ChildSpawn::start ({ worker.getFullPathName(), ChildProtocol::hostOption, "3", "4" },
                                           { { childSocket, 3 }, { memoryFd, 4 } }, child);
    ::close (childSocket);
    ::close (memoryFd);

    // The channel owns sockets[0] from here on, so each later return closes it, including the
    // spawn failure just below.
    auto channel = std::make_unique<ChildControlChannel> (sockets[0]);

    if (spawned != 0)
    {
        unmap();
        return refuse ("the child process could not be started (" + juce::String (std::strerror (spawned)) + ")");
    }

    // From here on a cancellation kills the child: every wait below then ends at once.
    if (cancellation != nullptr && ! cancellation->childStarted (child))
        ::kill (child, SIGKILL);

    // Until the reply to LOAD, this thread reads the connection itself, within the time-out.
    const int timeoutMs = (int) (options.timeoutSeconds * 1000.0);
    // childFailed captures this by reference, so it reports whichever phase had been reached.
    const char* activity = "starting";

    auto childFailed = [&] (bool timedOut) -> std::unique_ptr<ChildProcessPlugin>
    {
        // Only a time-out needs the kill here. In the other cases the connection has already ended
        // or broken, and reap() kills a child still running after a second.
        if (timedOut)
            ::kill (child, SIGKILL);

        // Handed over before reaping, so that cancel() never signals a pid that reap() may release
        // for reuse.
        if (cancellation != nullptr)
            cancellation->childHandedOver();

        const int status = reap (child, 1000);
        channel.reset();
        unmap();

        // A cancelled load is reported as a cancellation rather than as a crash, since cancel()
        // killed the child.
        if (cancellation != nullptr && cancellation->isCancelled())
            return cancelled();

        if (childFault != nullptr)
            *childFault = true;

        // For example, a child ended by signal 11 while loading gives "Name crashed (signal 11)
        // while loading"; with timeoutSeconds 30, a silent start gives "Name hung while starting
        // (no answer within 30 s)".
        failure = { "Plugin could not be loaded",
                    "Error: " + describeEnd (description.name, status, activity, timedOut ? activity : nullptr, options.timeoutSeconds) };
        return nullptr;
    };

    bool timedOut = false;
    // The child first announces itself with a ready element; anything else, or nothing within the
    // time-out, counts as a failed start.
    auto hello = channel->receive (timeoutMs, timedOut);

    if (hello == nullptr || ! hello->hasTagName (ChildProtocol::ready))
        return childFailed (timedOut);

    juce::XmlElement load (ChildProtocol::load);
    // The reply to this request is read right here, not through the reader thread, which does not
    // exist yet.
    load.setAttribute ("id", 0);
    load.setAttribute ("sampleRate", sampleRate);
    load.setAttribute ("blockSize", blockSize);
    load.setAttribute ("lv2Folders", options.lv2Folders.joinIntoString (";"));
    // release() hands the description element to `load`, which deletes it.
    load.addChildElement (description.createXml().release());

    activity = "loading";

    if (! channel->send (load, timeoutMs))
        return childFailed (false);

    auto reply = channel->receive (timeoutMs, timedOut);

    if (reply == nullptr || ! reply->hasTagName (ChildProtocol::reply))
        return childFailed (timedOut);

    // The child answered but could not load the plug-in: its title and error text become the
    // failure, and childFault stays false.
    if (! reply->getBoolAttribute ("ok"))
    {
        failure = { reply->getStringAttribute ("title", "Plugin could not be loaded"), reply->getStringAttribute ("error") };
        ::kill (child, SIGKILL);

        if (cancellation != nullptr)
            cancellation->childHandedOver();

        reap (child, 1000);
        channel.reset();
        unmap();
        return nullptr;
    }

    // The proxy owns the child now (and kills it when it goes); a later cancel() leaves it.
    if (cancellation != nullptr)
        cancellation->childHandedOver();

    // The constructor starts the reader thread, which from then on is the only reader of the
    // channel.
    std::unique_ptr<ChildProcessPlugin> plugin (new ChildProcessPlugin (description, *reply, options.timeoutSeconds,
                                                                        child, std::move (channel), exchange));
    PluginInstantiation::choosePrecision (*plugin);
    return plugin;
}

// Builds the layout from the bus elements in order, turning each channel count into JUCE's
// canonical set, e.g. 2 into stereo. It is static because the base class constructor needs it
// before any member exists.
ChildProcessPlugin::BusesProperties ChildProcessPlugin::busesFrom (const juce::XmlElement& reply)
{
    BusesProperties buses;

    for (auto* bus : reply.getChildWithTagNameIterator (ChildProtocol::bus))
        buses.addBus (bus->getBoolAttribute ("input"), bus->getStringAttribute ("name"),
                      juce::AudioChannelSet::canonicalChannelSet (bus->getIntAttribute ("channels")),
                      bus->getBoolAttribute ("enabled"));

    return buses;
}

ChildProcessPlugin::ChildProcessPlugin (const juce::PluginDescription& descriptionToUse, const juce::XmlElement& loadReply,
                                        double timeout, pid_t child, std::unique_ptr<ChildControlChannel> channelToUse,
                                        ChildAudioExchange* exchangeToUse)
    : juce::AudioPluginInstance (busesFrom (loadReply)),
      description (descriptionToUse),
      name (loadReply.getStringAttribute ("name", descriptionToUse.name)),
      timeoutSeconds (timeout),
      childPid (child),
      channel (std::move (channelToUse)),
      exchange (exchangeToUse)
{
    supportsDouble = loadReply.getBoolAttribute ("supportsDouble");
    midiIn = loadReply.getBoolAttribute ("acceptsMidi");
    midiOut = loadReply.getBoolAttribute ("producesMidi");
    tailSeconds = loadReply.getDoubleAttribute ("tail");

    // The same bus elements are also kept as plain counts and flags, index 0 for inputs and 1 for
    // outputs, for isBusesLayoutSupported().
    for (auto* bus : loadReply.getChildWithTagNameIterator (ChildProtocol::bus))
    {
        const int direction = bus->getBoolAttribute ("input") ? 0 : 1;
        busChannels[direction].add (bus->getIntAttribute ("channels"));
        busEnabled[direction].add (bus->getBoolAttribute ("enabled"));
    }

    // A parameter's index is its position among the parameter elements and also its slot in the
    // shared parameterValues array.
    int index = 0;
    for (auto* e : loadReply.getChildWithTagNameIterator (ChildProtocol::parameter))
        addHostedParameter (std::make_unique<Parameter> (*this, index++, *e));

    setLatencySamples (loadReply.getIntAttribute ("latency"));
    ready = true;
    // The reader starts last, after every member it touches has been set.
    reader = std::thread ([this] { readMessages(); });
}

ChildProcessPlugin::~ChildProcessPlugin()
{
    // Nothing of the child is worth waiting for: it goes at once, and the reader reaps it.
    closing = true;

    {
        // gone is read under the mutex because the reader sets it after reaping; a kill after that
        // could reach a reused pid.
        const std::lock_guard<std::mutex> lock (mutex);
        if (! gone)
            ::kill (childPid, SIGKILL);
    }

    // Joining waits for the reader to see the connection end, reap the child and write the fault.
    // closing keeps it from sending a change message during destruction.
    if (reader.joinable())
        reader.join();

    // The channel and region are released only after the reader has stopped, since it uses both up
    // to its last step.
    channel.reset();
    ::munmap (exchange, ChildAudioExchange::regionSize());
}

//==============================================================================
void ChildProcessPlugin::readMessages()
{
    juce::Thread::setCurrentThreadName ("Child link");

    for (;;)
    {
        // A request nobody waits for must still be answered in time: the wait for the next
        // message ends at its deadline.
        int waitMs = 1000;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            const auto now = std::chrono::steady_clock::now();

            // The wait is cut to the nearest deadline plus 1 ms, within 1 to 1000 ms. For example,
            // deadlines 350 ms and 80 ms away give 351 and then 81 ms.
            for (const auto& [id, request] : unawaited)
            {
                if (request.deadline <= now)
                {
                    // One overdue request is enough: declareHung() kills the child, after which
                    // the connection ends and the loop below exits.
                    declareHung (request.activity);
                    break;
                }

                const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (request.deadline - now).count();
                waitMs = (int) juce::jlimit ((decltype (left)) 1, (decltype (left)) waitMs, left + 1);
            }
        }

        bool timedOut = false;
        auto message = channel->receive (waitMs, timedOut);

        // A null message after a time-out only means the wait ended; otherwise the peer closed or
        // the stream broke.
        if (message == nullptr)
        {
            if (timedOut)
                continue;

            break;
        }

        if (message->hasTagName (ChildProtocol::reply))
        {
            bool windowRefused = false;
            {
                const std::lock_guard<std::mutex> lock (mutex);
                const int id = message->getIntAttribute ("id");

                // A reply to a request made without waiting is dropped here. Only a refused window
                // opening has an effect, since that window then never appears.
                if (auto found = unawaited.find (id); found != unawaited.end())
                {
                    windowRefused = found->second.opensWindow && ! message->getBoolAttribute ("ok");
                    unawaited.erase (found);
                }
                else
                {
                    // Other replies are filed by id for request(), which waits on replied.
                    replies[id] = std::move (message);
                    replied.notify_all();
                }
            }

            if (windowRefused)
            {
                windowOpen = false;

                if (! closing.load())
                    sendChangeMessage();
            }
        }
        else if (message->hasTagName (ChildProtocol::state))
        {
            // State reports that the child sends on its own keep knownState current, so
            // getLastKnownState() has the state even after a crash.
            juce::MemoryBlock state;
            state.fromBase64Encoding (message->getStringAttribute ("data"));

            const std::lock_guard<std::mutex> lock (mutex);
            knownState = std::move (state);
        }
        else if (message->hasTagName (ChildProtocol::editorClosed))
        {
            windowOpen = false;

            if (! closing.load())
                sendChangeMessage();
        }
    }

    // The connection ended: the child has gone (or is going: it ends when it loses us).
    const bool wasProcessing = exchange->reply.load() != exchange->request.load() || processing.load();
    // failed is set before reply takes childGone, so an audio thread woken by that value finds
    // failed set on its next piece and clears the buffer instead of handing more over.
    failed = true;
    exchange->reply.store (ChildAudioExchange::childGone);
    // Wakes a processInChild() sleeping on the futex at once, instead of at its deadline.
    ChildAudioExchange::wake (exchange->reply);

    // Gives the child up to 2 s to exit on its own before it is killed.
    const int status = reap (childPid, 2000);

    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Chooses the phase in this order: a block in flight, then a pending request, then an open
        // window, otherwise none.
        const char* activity = wasProcessing ? "processing"
                             : pendingActivity != nullptr ? pendingActivity
                             : windowOpen.load() ? "showing its window" : nullptr;
        faultMessage = describeEnd (name, status, activity, hungActivity.load(), timeoutSeconds);
        gone = true;
        // Wakes the callers of request() and waitUntilGone(), whose predicates test gone.
        replied.notify_all();
    }

    windowOpen = false;
    failed = true;

    if (! closing.load())
        sendChangeMessage();
}

void ChildProcessPlugin::stopChild()
{
    // Marked closing and failed before the kill, so no further message or block is handed over,
    // and the reader sends no change message when it sees the end.
    closing = true;
    failed = true;

    const std::lock_guard<std::mutex> lock (mutex);

    if (! gone)
        ::kill (childPid, SIGKILL);
}

juce::String ChildProcessPlugin::getFaultMessage() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    // Empty until the reader has reaped the child and written the message.
    return gone ? faultMessage : juce::String();
}

void ChildProcessPlugin::declareHung (const char* activity) noexcept
{
    const char* none = nullptr;

    // The compare-exchange lets only the first hang record its activity and kill the child; later
    // calls from any thread or phase do nothing.
    if (hungActivity.compare_exchange_strong (none, activity))
    {
        failed = true;
        ::kill (childPid, SIGKILL);   // the reader then sees the end and reports it
    }
}

bool ChildProcessPlugin::post (const juce::XmlElement& message)
{
    // Once failed, nothing is sent. Otherwise the send may wait up to the plug-in time-out for
    // room in a full socket.
    if (failed.load())
        return false;

    return channel->send (message, (int) (timeoutSeconds * 1000.0));
}

// Sends the message with a fresh id, then waits on replied until the reader files that id, the
// child is gone, or timeoutSeconds pass. If the time runs out, the child is declared hung.
std::unique_ptr<juce::XmlElement> ChildProcessPlugin::request (juce::XmlElement message, const char* activity)
{
    int id;
    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (gone || failed.load())
            return nullptr;

        id = nextRequestId++;
        // Tells the reader what to blame if the connection ends while this request is outstanding.
        pendingActivity = activity;
    }

    message.setAttribute ("id", id);

    // A send that fails or times out is treated like a hang, and the child is killed.
    if (! post (message))
    {
        declareHung (activity);
        return nullptr;
    }

    std::unique_lock<std::mutex> lock (mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (timeoutSeconds);

    if (! replied.wait_until (lock, deadline, [this, id] { return gone || replies.count (id) > 0; }))
    {
        lock.unlock();
        declareHung (activity);
        return nullptr;
    }

    pendingActivity = nullptr;
    auto found = replies.find (id);

    // Woken because gone became true with no reply for this id.
    if (found == replies.end())
        return nullptr;

    auto reply = std::move (found->second);
    replies.erase (found);
    // A reply with ok false returns null, the same as no reply at all, so callers see a refusal
    // and a failure alike.
    return reply->getBoolAttribute ("ok") ? std::move (reply) : nullptr;
}

//==============================================================================
void ChildProcessPlugin::fillInPluginDescription (juce::PluginDescription& d) const
{
    d = description;
    // The name the child reported at load replaces the one in the description.
    d.name = name;
}

bool ChildProcessPlugin::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // The child's plug-in has its layout already: only that one.
    for (int direction = 0; direction < 2; ++direction)
    {
        const auto& sets = direction == 0 ? layouts.inputBuses : layouts.outputBuses;

        // For example, a plug-in loaded with one enabled stereo input bus accepts only a single
        // input set that is enabled and has 2 channels.
        if (sets.size() != busChannels[direction].size())
            return false;

        for (int i = 0; i < sets.size(); ++i)
        {
            const bool enabled = ! sets[i].isDisabled();

            if (enabled != busEnabled[direction][i] || (enabled && sets[i].size() != busChannels[direction][i]))
                return false;
        }
    }

    return true;
}

void ChildProcessPlugin::applyLayout (const juce::XmlElement& reply)
{
    // Keeps the current latency when the reply carries none.
    setLatencySamples (reply.getIntAttribute ("latency", getLatencySamples()));
}

void ChildProcessPlugin::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A repeated call with the same rate, block size and precision sends nothing, unless the child
    // has failed.
    if (preparedRate == sampleRate && preparedBlockSize == maximumExpectedSamplesPerBlock
         && preparedDouble == isUsingDoublePrecision() && ! failed.load())
        return;

    juce::XmlElement message (ChildProtocol::prepare);
    message.setAttribute ("sampleRate", sampleRate);
    message.setAttribute ("blockSize", maximumExpectedSamplesPerBlock);
    message.setAttribute ("double", isUsingDoublePrecision());

    // Cleared before the request, so a failed prepare never matches the check above, and the next
    // call asks again.
    preparedRate = 0.0;

    if (auto reply = request (message, "preparing"))
    {
        applyLayout (*reply);
        preparedRate = sampleRate;
        preparedBlockSize = maximumExpectedSamplesPerBlock;
        preparedDouble = isUsingDoublePrecision();
    }
}

void ChildProcessPlugin::releaseResources()
{
    // Forces the next prepareToPlay() to reach the child even with unchanged settings.
    preparedRate = 0.0;
    request (juce::XmlElement (ChildProtocol::release), "releasing its resources");
}

bool ChildProcessPlugin::waitUntilGone (int timeoutMs)
{
    std::unique_lock<std::mutex> lock (mutex);
    // True once the reader has marked the child gone; false when timeoutMs pass first.
    return replied.wait_for (lock, std::chrono::milliseconds (timeoutMs), [this] { return gone; });
}

void ChildProcessPlugin::reset()
{
    request (juce::XmlElement (ChildProtocol::reset), "resetting");
}

void ChildProcessPlugin::getStateInformation (juce::MemoryBlock& destination)
{
    if (auto reply = request (juce::XmlElement (ChildProtocol::getState), "saving its state"))
    {
        // Only a successful request touches destination; on failure it keeps its old contents.
        destination.reset();
        destination.fromBase64Encoding (reply->getStringAttribute ("data"));

        const std::lock_guard<std::mutex> lock (mutex);
        // The saved state also becomes the last known one.
        knownState = destination;
    }
}

void ChildProcessPlugin::setStateInformation (const void* data, int sizeInBytes)
{
    // A negative size gives an empty state, since jmax clamps it to 0.
    juce::MemoryBlock state (data, (size_t) juce::jmax (0, sizeInBytes));
    juce::XmlElement message (ChildProtocol::setState);
    message.setAttribute ("data", state.toBase64Encoding());

    // Known once the child has it: a report it sent before taking it arrives before the reply.
    if (request (message, "restoring its state") != nullptr)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        knownState = std::move (state);
    }
}

PluginStateSnapshot ChildProcessPlugin::getLastKnownState() const
{
    PluginStateSnapshot snapshot;

    {
        const std::lock_guard<std::mutex> lock (mutex);
        snapshot.state = knownState;
    }

    // The shared region outlives the child: the values it held when it went are still there.
    const auto& parameters = getParameters();

    for (int i = 0; i < parameters.size(); ++i)
        snapshot.parameterValues.emplace_back (parameters[i]->getName (1024), exchange->parameterValues[i].load());

    return snapshot;
}

// Registers the id in unawaited with a deadline before sending, so the reader drops the reply when
// it arrives, or declares a hang if it is late.
bool ChildProcessPlugin::requestWithoutWaiting (juce::XmlElement message, const char* activity, bool opensWindow)
{
    int id;
    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (gone || failed.load())
            return false;

        id = nextRequestId++;
        const auto deadline = std::chrono::steady_clock::now()
                            + std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (timeoutSeconds.load()));
        unawaited[id] = { activity, deadline, opensWindow };
    }

    message.setAttribute ("id", id);

    if (! post (message))
    {
        declareHung (activity);
        return false;
    }

    // The reader may be waiting without a deadline: a new one ends its wait in time, because
    // no wait of it lasts longer than a second.
    return true;
}

bool ChildProcessPlugin::openWindow (int slot, bool useGenericEditor)
{
    juce::XmlElement message (ChildProtocol::openEditor);
    message.setAttribute ("slot", slot);
    message.setAttribute ("generic", useGenericEditor);

    // Set before the request, so that the reader's refusal path, which clears it, cannot run ahead
    // of this store.
    windowOpen = true;

    if (! requestWithoutWaiting (message, "opening its window", true))
        windowOpen = false;

    // Returns the flag rather than the send result, so a refusal the reader has already handled
    // shows as false.
    return windowOpen.load();
}

void ChildProcessPlugin::closeWindow()
{
    // exchange() lets only the first close after an open send the message. The reader's
    // editorClosed handling also clears the flag, so a window the child closed itself is not
    // closed again.
    if (! windowOpen.exchange (false))
        return;

    requestWithoutWaiting (juce::XmlElement (ChildProtocol::closeEditor), "closing its window", false);
}

//==============================================================================
void ChildProcessPlugin::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processInChild (buffer);
}

void ChildProcessPlugin::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    processInChild (buffer);
}

// Copies the buffer into the shared region in pieces of at most 65536 samples, e.g. 100000 as
// 65536 and then 34464. For each piece it posts a new request number, then waits on the reply
// futex until the child echoes that number, reports it has gone, or the time-out passes.
template <typename Sample>
void ChildProcessPlugin::processInChild (juce::AudioBuffer<Sample>& buffer)
{
    constexpr bool isDouble = std::is_same_v<Sample, double>;
    // Channels beyond 16 are neither sent nor processed and keep their input, unless a failure
    // clears the rest of the buffer.
    const int numChannels = juce::jmin (buffer.getNumChannels(), ChildAudioExchange::maxChannels);
    const int numSamples = buffer.getNumSamples();
    // The thread's denormal mode goes along, so the child processes the block with the same
    // flushing.
    const std::int32_t flushDenormals = juce::FloatVectorOperations::areDenormalsDisabled() ? 1 : 0;
    const std::int32_t countCalls = RealtimeCallCounter::isCounting() ? 1 : 0;
    long allocations = 0;
    RealtimeCallCounts calls;
    bool anyAnswered = false;

    // Lets the reader blame processing when the child dies between two pieces as well.
    processing = true;

    for (int start = 0; start < numSamples; start += ChildAudioExchange::maxSamples)
    {
        const int length = juce::jmin (ChildAudioExchange::maxSamples, numSamples - start);

        if (failed.load (std::memory_order_relaxed))
        {
            // After a failure, the rest of the block is silenced rather than left holding the
            // input.
            buffer.clear (start, numSamples - start);
            break;
        }

        for (int c = 0; c < numChannels; ++c)
        {
            if constexpr (isDouble)
                std::memcpy (exchange->doubleChannel (c), buffer.getReadPointer (c, start), sizeof (double) * (size_t) length);
            else
                std::memcpy (exchange->floatChannel (c), buffer.getReadPointer (c, start), sizeof (float) * (size_t) length);
        }

        exchange->numSamples = length;
        exchange->numChannels = numChannels;
        exchange->doublePrecision = isDouble ? 1 : 0;
        exchange->flushDenormals = flushDenormals;
        exchange->countCalls = countCalls;

        // Request numbers run from 1 to stopRequest − 1 and then wrap to 1, so they never equal
        // stopRequest, childGone, or 0, the initial value of reply.
        if (++sequence >= ChildAudioExchange::stopRequest)
            sequence = 1;

        const auto expected = sequence;
        // post() stores the number and makes the wake call only when the child has flagged itself
        // asleep.
        ChildAudioExchange::post (exchange->request, expected, exchange->childSleeping);

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds ((long long) (timeoutSeconds.load (std::memory_order_relaxed) * 1.0e9));
        bool answered = false;

        for (;;)
        {
            // The acquire load makes the child's samples and figures visible before they are read
            // below.
            const auto current = exchange->reply.load (std::memory_order_acquire);

            if (current == expected)
            {
                answered = true;
                break;
            }

            // The reader stored childGone after the connection ended; this piece and the rest of
            // the block are lost.
            if (current == ChildAudioExchange::childGone)
                break;

            const auto remaining = deadline - std::chrono::steady_clock::now();

            if (remaining <= std::chrono::nanoseconds (0))
            {
                // declareHung() kills the child, and the reader then reports it as hung while
                // processing.
                declareHung ("processing");
                break;
            }

            const auto timeout = toTimespec (std::chrono::duration_cast<std::chrono::nanoseconds> (remaining));
            // Sleeps only while reply still holds the value just read, so a reply stored in
            // between is not missed; an early wake simply loops and checks again.
            ChildAudioExchange::awaitChange (exchange->reply, current, exchange->hostSleeping, &timeout);
        }

        if (! answered)
        {
            buffer.clear (start, numSamples - start);
            break;
        }

        for (int c = 0; c < numChannels; ++c)
        {
            if constexpr (isDouble)
                std::memcpy (buffer.getWritePointer (c, start), exchange->doubleChannel (c), sizeof (double) * (size_t) length);
            else
                std::memcpy (buffer.getWritePointer (c, start), exchange->floatChannel (c), sizeof (float) * (size_t) length);
        }

        // Figures are summed over the pieces; e.g. 2 allocations in the first piece and 1 in the
        // second report 3 for the call.
        allocations += (long) exchange->allocations;
        calls.add (exchange->calls);
        anyAnswered = true;

        // A latency change the child reports while processing is applied here, on the audio
        // thread.
        if (exchange->latencySamples != getLatencySamples())
            setLatencySamples (exchange->latencySamples);
    }

    processing = false;

    // The engine counts what the plug-in allocates in this call on this thread; the child
    // counted it there.
    if (AllocationCounter::isAvailable())
        AllocationCounter::addToPluginCall (allocations);

    // The same for the other calls, and the child's thread counters replace this thread's
    // (whose waits for the child are the host's). A call the child never answered has none.
    if (anyAnswered && countCalls != 0)
        RealtimeCallCounter::addToPluginCall (calls);
}
