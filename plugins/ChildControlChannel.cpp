/*
 * Frames XML messages over a stream socket and reads them back the same way. Each frame is a
 * 4-byte length in host byte order, followed by the element's single-line UTF-8 text without an
 * XML header. Sends are non-blocking and serialised by a mutex, so frames from two threads never
 * interleave, and a full socket is waited out with poll only until the deadline. Receives block in
 * recv, or first poll for readability when a time-out is given.
 */
#include "plugins/ChildControlChannel.h"

#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
    // A message longer than this is a broken stream, not a message (plug-in states included).
    constexpr std::uint32_t maxMessageBytes = 256u * 1024u * 1024u;
}

ChildControlChannel::ChildControlChannel (int socketFd) : fd (socketFd)
{
}

ChildControlChannel::~ChildControlChannel()
{
    if (fd >= 0)
        ::close (fd);
}

void ChildControlChannel::shutdown()
{
    ::shutdown (fd, SHUT_RDWR);
}

bool ChildControlChannel::send (const juce::XmlElement& message, int timeoutMs)
{
    const auto text = message.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    const auto size = (std::uint32_t) text.getNumBytesAsUTF8();

    juce::MemoryBlock bytes (4 + size);
    bytes.copyFrom (&size, 0, 4);
    bytes.copyFrom (text.toRawUTF8(), 4, size);

    // The deadline is taken before the mutex, so time spent waiting behind another sender counts
    // against timeoutMs.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    const std::lock_guard<std::mutex> lock (sendMutex);

    const char* data = static_cast<const char*> (bytes.getData());
    size_t left = bytes.getSize();

    while (left > 0)
    {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the error then ends the loop with
        // false.
        const auto sent = ::send (fd, data, left, MSG_DONTWAIT | MSG_NOSIGNAL);

        if (sent > 0)
        {
            data += sent;
            left -= (size_t) sent;
            continue;
        }

        if (sent < 0 && errno == EINTR)
            continue;

        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            const auto remaining = deadline - juce::Time::getMillisecondCounterHiRes();

            if (remaining <= 0)
                return false;

            pollfd entry { fd, POLLOUT, 0 };
            ::poll (&entry, 1, (int) juce::jmax (1.0, remaining));
            continue;
        }

        return false;
    }

    return true;
}

bool ChildControlChannel::readFully (void* data, size_t size)
{
    auto* bytes = static_cast<char*> (data);

    while (size > 0)
    {
        const auto got = ::recv (fd, bytes, size, 0);

        if (got > 0)
        {
            bytes += got;
            size -= (size_t) got;
        }
        else if (got < 0 && errno == EINTR)
        {
            continue;
        }
        else
        {
            // recv returning 0 means the peer closed its end or shutdown() was called; that and
            // any error other than EINTR end the read.
            return false;
        }
    }

    return true;
}

std::unique_ptr<juce::XmlElement> ChildControlChannel::receive()
{
    for (;;)
    {
        std::uint32_t size = 0;

        // A length above 256 MiB is treated as a broken connection and its bytes are not read.
        if (! readFully (&size, 4) || size > maxMessageBytes)
            return nullptr;

        juce::MemoryBlock text (size);

        if (! readFully (text.getData(), size))
            return nullptr;

        // A frame whose text does not parse as XML is skipped, and the next frame is read.
        if (auto message = juce::parseXML (text.toString()))
            return message;
    }
}

std::unique_ptr<juce::XmlElement> ChildControlChannel::receive (int timeoutMs, bool& timedOut)
{
    timedOut = false;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    for (;;)
    {
        const auto remaining = deadline - juce::Time::getMillisecondCounterHiRes();

        if (remaining <= 0)
        {
            timedOut = true;
            return nullptr;
        }

        pollfd entry { fd, POLLIN, 0 };
        const int ready = ::poll (&entry, 1, (int) juce::jmax (1.0, remaining));

        if (ready < 0 && errno == EINTR)
            continue;

        // poll only shows that a frame has begun, or that the socket hung up or failed; receive()
        // then blocks until the whole frame is in, without the deadline. A poll that ends with
        // nothing ready loops to recheck the deadline.
        if (ready > 0)
            return receive();   // a message (whole, as the peer sends it) or the end
    }
}
