/*
 * Keeps one process-wide note. Each setter rebuilds three finished sentences into whichever of two
 * fixed text buffers the crash path is not reading, then switches the index over. writeCrashLine,
 * run from a fatal signal handler, picks a sentence by comparing the calling thread's id with the
 * recorded step thread. It joins a time stamp and that sentence in a stack buffer and writes them
 * to a descriptor set earlier by openLog or useDescriptor, which is -1 when none is set. A flag
 * lets only the first crash line through, and dieBySignal then ends the process by the same
 * signal.
 */
#include "context/CrashNote.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
    // The one instance getInstance returns; being a namespace-scope object, it is made before
    // main() runs.
    CrashNote note;

    long currentThreadId() noexcept
    {
        // Compared in writeCrashLine with the id held in stepThread, so both ids must come from
        // this same function.
        return (long) ::syscall (SYS_gettid);
    }

    const char* signalName (int signalNumber) noexcept
    {
        switch (signalNumber)
        {
            case SIGSEGV: return "SIGSEGV";
            case SIGBUS:  return "SIGBUS";
            case SIGFPE:  return "SIGFPE";
            case SIGILL:  return "SIGILL";
            case SIGABRT: return "SIGABRT";
            case SIGSYS:  return "SIGSYS";
            // Any other signal still gets a word here, so the crash line keeps its form.
            default:      return "signal";
        }
    }

    /** Copies up to the buffer's size − 1 bytes of UTF-8 text, never cutting a character. */
    void copyText (char* destination, size_t size, const juce::String& text)
    {
        const char* source = text.toRawUTF8();
        auto length = std::strlen (source);

        // Cut at size − 1 to leave room for the terminator, then stepped back over UTF-8
        // continuation bytes (10xxxxxx) until source[length] begins a character. With size 481 and
        // a two-byte character at bytes 479–480, length goes from 480 to 479 and that character is
        // left out whole.
        if (length >= size)
        {
            length = size - 1;
            while (length > 0 && (((unsigned char) source[length]) & 0xc0) == 0x80)
                --length;
        }

        std::memcpy (destination, source, length);
        destination[length] = 0;
    }

    /** Appends text to a fixed buffer; what does not fit is dropped. */
    struct LineBuffer
    {
        // The 128 bytes beyond one sentence hold the time stamp, the signal part and the line end.
        char data[CrashNote::maxTextLength + 128];
        size_t used = 0;

        void append (const char* text) noexcept
        {
            // Stops at the buffer's end, so an over-long line is cut rather than overrunning; no
            // terminator is written, and used alone gives the length.
            while (*text != 0 && used < sizeof (data))
                data[used++] = *text++;
        }

        void appendNumber (long long value) noexcept
        {
            char digits[24];
            int count = 0;

            // Digits are gathered lowest first and emitted in reverse: 1500 is gathered as 0, 0,
            // 5, 1 and appended as 1500. The do loop writes a single 0 for zero.
            do
            {
                digits[count++] = (char) ('0' + (int) (value % 10));
                value /= 10;
            }
            while (value > 0 && count < (int) sizeof (digits));

            while (count > 0 && used < sizeof (data))
                data[used++] = digits[--count];
        }
    };

    void writeAll (int fileDescriptor, const char* data, size_t size) noexcept
    {
        while (size > 0)
        {
            // A short write advances past what went out and writes the rest; EINTR retries, and
            // any other error drops the remainder.
            const auto written = ::write (fileDescriptor, data, size);

            if (written < 0)
            {
                if (errno == EINTR)
                    continue;
                return;
            }

            data += written;
            size -= (size_t) written;
        }
    }

    juce::String quoted (const juce::String& pluginName)
    {
        // Names are cut so that two of them and the words around them fit the fixed buffer.
        return "\"" + pluginName.substring (0, 100) + "\"";
    }
}

//==============================================================================
CrashNote& CrashNote::getInstance() noexcept
{
    return note;
}

CrashNote::CrashNote()
    : stepThread (currentThreadId())
{
    // Filling the texts at once means a crash before any setter runs still writes the no-plugin
    // sentences rather than empty ones.
    publish();
}

CrashNote::~CrashNote()
{
    closeLog();
}

//==============================================================================
void CrashNote::openLog (const juce::File& logFile)
{
    // An earlier descriptor is closed first, so the note holds at most one.
    closeLog();

    // O_APPEND makes each write land at the file's current end; O_CLOEXEC keeps the descriptor
    // from passing across exec.
    const int fd = ::open (logFile.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    // Only a descriptor this call opened is owned. A failed open stores -1, and a crash then
    // writes nothing.
    ownsDescriptor = fd >= 0;
    descriptor.store (fd);
}

void CrashNote::closeLog()
{
    // Taken out of the atomic before it is closed, so writeCrashLine loading it after the exchange
    // finds -1.
    const int fd = descriptor.exchange (-1);

    if (fd >= 0 && ownsDescriptor)
        ::close (fd);

    ownsDescriptor = false;
}

void CrashNote::useDescriptor (int fileDescriptor)
{
    closeLog();
    // closeLog has just cleared ownsDescriptor, so a later closeLog leaves this descriptor open.
    descriptor.store (fileDescriptor);
}

void CrashNote::recordStepsOfThisThread() noexcept
{
    // Crashes on the thread recorded before are from now on put down to processing.
    stepThread.store (currentThreadId());
}

//==============================================================================
void CrashNote::setLoaded (int slot, const juce::String& pluginName)
{
    // Slots 1 and 2 are stored at index 0 and 1; any other number is ignored and nothing is
    // republished.
    if (slot != 1 && slot != 2)
        return;

    loadedNames[slot - 1] = pluginName;
    publish();
}

void CrashNote::beginStep (int slot, const juce::String& pluginName, Step newStep)
{
    // A step begun while another is in progress replaces it; endStep does not bring the earlier
    // one back.
    stepSlot = slot;
    stepPlugin = pluginName;
    step = newStep;
    stepInProgress = true;
    publish();
}

void CrashNote::endStep()
{
    // Only the flag changes: the step's slot and name stay, but publish now leaves the step text
    // empty.
    stepInProgress = false;
    publish();
}

//==============================================================================
juce::String CrashNote::loadedList() const
{
    juce::StringArray parts;

    // With both slots filled this gives "A" in slot 1 and "B" in slot 2. With one slot filled it
    // gives just that one, and with none an empty string, which publish turns into the no-plugin
    // wording.
    for (int i = 0; i < 2; ++i)
        if (loadedNames[i].isNotEmpty())
            parts.add (quoted (loadedNames[i]) + " in slot " + juce::String (i + 1));

    return parts.joinIntoString (" and ");
}

void CrashNote::publish()
{
    juce::String stepText;

    // Outside a step stepText stays empty, and the crash path reads an empty step text as idle.
    if (stepInProgress)
    {
        const auto name = quoted (stepPlugin);
        const auto slot = juce::String (stepSlot);

        switch (step)
        {
            case Step::loading:         stepText = "while loading " + name + " into slot " + slot; break;
            case Step::restoringState:  stepText = "while restoring the state of " + name + " in slot " + slot; break;
            case Step::preparing:       stepText = "while preparing " + name + " in slot " + slot; break;
            case Step::openingEditor:   stepText = "while opening the editor of " + name + " in slot " + slot; break;
            case Step::closingEditor:   stepText = "while closing the editor of " + name + " in slot " + slot; break;
            case Step::unloading:       stepText = "while unloading " + name + " from slot " + slot; break;
        }
    }

    const auto loaded = loadedList();
    const auto processingText = loaded.isNotEmpty() ? "while processing " + loaded
                                                    : juce::String ("on another thread, with no plugin loaded");
    const auto idleText = loaded.isNotEmpty() ? "with " + loaded + " loaded, outside any plugin step"
                                              : juce::String ("with no plugin loaded");

    // Fills the copy the handler is not reading and only then stores the new index. With current
    // 0, texts[1] is filled and current becomes 1, and the next publish fills texts[0].
    const int next = 1 - current.load();
    auto& t = texts[next];
    copyText (t.step, sizeof (t.step), stepText);
    copyText (t.processing, sizeof (t.processing), processingText);
    copyText (t.idle, sizeof (t.idle), idleText);
    current.store (next);
}

juce::String CrashNote::describeCrash (int signalNumber, bool onStepThread) const
{
    const auto& t = texts[current.load()];
    // Same choice as writeCrashLine. Another thread gets the processing text; the step thread gets
    // the step text, or the idle text when the step text is empty.
    const char* what = ! onStepThread ? t.processing : (t.step[0] != 0 ? t.step : t.idle);
    return "Crash (" + juce::String (signalName (signalNumber)) + ") " + juce::String::fromUTF8 (what);
}

void CrashNote::writeCrashLine (int signalNumber) noexcept
{
    const int fd = descriptor.load();

    // exchange sets the flag and returns its old value, so only the first call that finds a
    // descriptor writes. A call with no descriptor set returns before the exchange and leaves the
    // flag clear.
    if (fd < 0 || written.exchange (true))
        return;

    const auto& t = texts[current.load()];
    const bool onStepThread = currentThreadId() == stepThread.load();
    const char* what = ! onStepThread ? t.processing : (t.step[0] != 0 ? t.step : t.idle);

    timespec now {};
    ::clock_gettime (CLOCK_REALTIME, &now);

    LineBuffer line;
    // Milliseconds from the realtime clock: tv_sec 12 and tv_nsec 345678901 give 12000 + 345 =
    // 12345.
    line.appendNumber ((long long) now.tv_sec * 1000 + now.tv_nsec / 1000000);
    line.append (" Crash (");
    line.append (signalName (signalNumber));
    line.append (") ");
    line.append (what);

    // The log's own line end (juce::newLine), even when the text had to be cut.
    if (line.used > sizeof (line.data) - 2)
        line.used = sizeof (line.data) - 2;
    // In the 608-byte buffer, used is held to 606 first, so both line-end bytes fit even after the
    // text filled the buffer.
    line.append ("\r\n");

    writeAll (fd, line.data, line.used);
}

void CrashNote::dieBySignal (int signalNumber) noexcept
{
    struct sigaction action {};
    // With the default action restored, the raised signal ends the process instead of entering the
    // handler again.
    action.sa_handler = SIG_DFL;
    sigemptyset (&action.sa_mask);
    ::sigaction (signalNumber, &action, nullptr);

    // The handler runs with its signal blocked: unblock it, or the raise would wait until the
    // handler returns.
    sigset_t set;
    sigemptyset (&set);
    sigaddset (&set, signalNumber);
    ::pthread_sigmask (SIG_UNBLOCK, &set, nullptr);

    ::raise (signalNumber);
}
