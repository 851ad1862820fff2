#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>

/**
    One end of the control connection between a slot and the child process running its
    plug-in: XML elements, each sent as a 4-byte length and its UTF-8 text, over a stream
    socket. Audio never goes this way (see ChildAudioExchange).

    Sending is safe from several threads and never waits longer than asked: a peer that stops
    reading fills the socket, and send() then gives up. Receiving is for one thread.
*/
class ChildControlChannel
{
public:
    /** Takes over the socket `fd` (closed with this object). */
    explicit ChildControlChannel (int fd);
    ~ChildControlChannel();

    /** Sends one message; false when the peer is gone or did not take it within timeoutMs. */
    bool send (const juce::XmlElement& message, int timeoutMs);

    /** Waits for the next message: null when the peer has closed its end or the connection
        broke (or shutdown() was called). */
    std::unique_ptr<juce::XmlElement> receive();

    /** The same, waiting at most timeoutMs for a message to begin (`timedOut` then true). */
    std::unique_ptr<juce::XmlElement> receive (int timeoutMs, bool& timedOut);

    /** Makes a receive() in progress, and every later one, return null. */
    void shutdown();

    int getFd() const noexcept      { return fd; }

private:
    bool readFully (void* data, size_t size);

    int fd = -1;
    std::mutex sendMutex;

    JUCE_DECLARE_NON_COPYABLE (ChildControlChannel)
};
