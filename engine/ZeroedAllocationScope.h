#pragma once

/**
    While an object of this class lives on a thread, the heap blocks that thread takes with
    malloc come zeroed, as calloc gives them.

    Plug-ins are made inside one. Some C plug-ins fill the fields of their instance in their
    activate function and free them in cleanup, trusting that cleanup only follows an
    activate; LV2 allows a host to free an instance it never activated, and JUCE's LV2 host
    does so with the first instance it makes (it makes another when it is prepared). With
    garbage in those fields, cleanup frees a wild pointer and takes the program down; with
    zeros, it frees nothing. Plug-ins are made rarely, off the audio path, so the cost of
    the zeroing does not matter.

    Where the program does not define malloc itself (sanitizer builds, see InterposedCalls),
    the scope has no effect.
*/
class ZeroedAllocationScope
{
public:
    ZeroedAllocationScope() noexcept;
    ~ZeroedAllocationScope();

    ZeroedAllocationScope (const ZeroedAllocationScope&) = delete;
    ZeroedAllocationScope& operator= (const ZeroedAllocationScope&) = delete;

    /** True on a thread inside a scope. */
    static bool isActive() noexcept;
};
