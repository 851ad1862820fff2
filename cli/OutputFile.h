#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/**
    Writes the measurer's output files without harming what the path names already.

    - A regular file, or a path that does not exist yet, is written to a temporary file in
      the same folder and renamed over it, so a reader never sees half a file and a failed
      write leaves the old file as it was. An existing file keeps its permissions; one the
      caller may not write is refused as it would be by opening it.
    - A device, FIFO or other file that is not regular (/dev/null, /dev/stdout, a pipe a CI
      step reads) is opened and written in place, never replaced.
    - A symbolic link is followed: the link stays, what it points to is written by the same
      rules (a dangling link's target is created). A link that names no file, as
      /dev/stdout → /proc/self/fd/1 → "pipe:[…]" does, is written through as the kernel
      follows it.

    Every write, flush and close is checked; a failure is "cannot write <path>: <reason>",
    with the path as the caller gave it and the system's words for the error.
*/
class OutputFile
{
public:
    /** `path` as given on the command line; a relative path is taken from the working
        folder. */
    static juce::Result write (const juce::String& path, const void* data, size_t size);

    /** The text as UTF-8. */
    static juce::Result write (const juce::String& path, const juce::String& text);

    /** Writes to an open descriptor (standard output for "--json -"); `shownName` names it
        in the failure message. */
    static juce::Result writeToDescriptor (int fd, const void* data, size_t size, const juce::String& shownName);

private:
    OutputFile() = delete;
};
