/*
 * Replaces the C allocation functions and the global operator new and delete with versions that
 * forward to glibc's own __libc_ entry points, and makes each allocation bump one process-wide
 * atomic total. A thread-local flag decides whether an allocation counts, so only threads that
 * switched counting on add to the total, while getCount and reset act on the sum from every
 * thread. Frees are never counted.
 */
#include "tests/engine/AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <new>

// glibc's own entry points, so that the replacements below can forward to them.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{
    // Constant-initialised TLS of the executable: reading it never allocates.
    thread_local bool counting = false;
    std::atomic<long> allocations { 0 };

    inline void note() noexcept
    {
        // Relaxed order is enough because only the final total is read, and no other data is
        // published through this counter.
        if (counting)
            allocations.fetch_add (1, std::memory_order_relaxed);
    }
}

void AllocationCounter::setCountingOnThisThread (bool shouldCount) noexcept   { counting = shouldCount; }
long AllocationCounter::getCount() noexcept                                   { return allocations.load(); }
void AllocationCounter::reset() noexcept                                      { allocations = 0; }

// JUCE's buffers use malloc, the standard containers operator new: both are counted.
extern "C"
{
    void* malloc (size_t size)                  { note(); return __libc_malloc (size); }
    void* calloc (size_t n, size_t size)        { note(); return __libc_calloc (n, size); }
    void* realloc (void* p, size_t size)        { note(); return __libc_realloc (p, size); }
    void* memalign (size_t align, size_t size)  { note(); return __libc_memalign (align, size); }
    // Forwarded to the same memalign entry point, so it is counted exactly like memalign.
    void* aligned_alloc (size_t align, size_t size) { note(); return __libc_memalign (align, size); }
    void free (void* p)                         { __libc_free (p); }

    int posix_memalign (void** result, size_t align, size_t size)
    {
        note();
        *result = __libc_memalign (align, size);
        // posix_memalign reports failure through its return value, not errno, so a null result
        // becomes ENOMEM.
        return *result != nullptr ? 0 : ENOMEM;
    }
}

void* operator new (std::size_t size)
{
    note();

    // A zero-size request is turned into one byte, so operator new still returns a distinct
    // non-null pointer instead of whatever malloc(0) gives.
    if (void* p = __libc_malloc (size != 0 ? size : 1))
        return p;

    throw std::bad_alloc();
}

// Forwards to operator new, so an array allocation is counted once, not twice.
void* operator new[] (std::size_t size)                     { return operator new (size); }
// Every delete goes to __libc_free to match the __libc_malloc above; the sized forms ignore the
// size.
void operator delete (void* p) noexcept                     { __libc_free (p); }
void operator delete[] (void* p) noexcept                   { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept        { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept      { __libc_free (p); }
