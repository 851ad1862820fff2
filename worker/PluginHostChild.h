#pragma once

#include "plugins/ChildAudioExchange.h"
#include "plugins/ChildControlChannel.h"
#include "plugins/PluginWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

/**
    The child side of a slot run in a separate process: hosts one plug-in for the program.

    Control messages (ChildProtocol) arrive on a reader thread and are carried out on the
    message thread, where the plug-in is made, prepared and shows its window. Audio arrives
    through the shared region: an audio thread of its own waits on the region's request
    counter, processes the block in place and answers, counting the plug-in's allocations as
    the engine does. The plug-in's state is reported to the program soon after a change of a
    parameter and whenever it differs (looked at every second), so that a slot can bring the
    plug-in back as it was even when this process is gone. Losing the connection ends the process at once, whatever the plug-in is
    doing.
*/
class PluginHostChild : private juce::Timer
{
public:
    /** Uses (and owns) the control socket and the shared memory file descriptor. */
    PluginHostChild (int controlFd, int sharedMemoryFd);
    ~PluginHostChild() override;

    /** False when the shared memory could not be mapped. */
    bool isValid() const noexcept       { return exchange != nullptr; }

    /** Starts reading control messages and says READY. */
    void start();

private:
    void handle (const juce::XmlElement& message);
    void sendReply (const juce::XmlElement& request, std::unique_ptr<juce::XmlElement> reply);
    std::unique_ptr<juce::XmlElement> loadPlugin (const juce::XmlElement& request);
    juce::AudioPluginFormat* getFormat (const juce::String& formatName);
    void describeLayout (juce::XmlElement& reply) const;
    /** True when a value changed since the last call. */
    bool publishParameters();
    /** Sends the plug-in's state to the program if it differs from the last one sent. */
    void reportState();
    void timerCallback() override;
    void runAudio (std::uint32_t alreadyHandled);

    template <typename Sample>
    void processShared (int numChannels, int numSamples);

    ChildControlChannel channel;
    ChildAudioExchange* exchange = nullptr;
    std::thread reader, audio;

    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<PluginWindow> window;
    std::vector<float> lastPublished;

    /** Values the program set since the plug-in was last prepared, by parameter index. */
    std::map<int, float> valuesSetByProgram;

    // The state last reported to the program, whether it may have changed since, and when it
    // was last looked at.
    juce::MemoryBlock reportedState;
    bool stateChanged = false;
    juce::uint32 stateLookedAt = 0;
    juce::MidiBuffer midi;
    int slot = 1;

    JUCE_DECLARE_NON_COPYABLE (PluginHostChild)
};
