#include "engine/AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <new>

#if defined (KLANQUIST_NO_ALLOCATION_HOOK) || defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define KLANQUIST_ALLOCATION_HOOK 0
#else
 #define KLANQUIST_ALLOCATION_HOOK 1
#endif

namespace
{
    // Initial-exec TLS of the executable: reading it inside malloc never allocates and never
    // recurses into the allocator, whatever thread asks first.
    __attribute__ ((tls_model ("initial-exec"))) thread_local bool countingThread = false;
    __attribute__ ((tls_model ("initial-exec"))) thread_local bool inPluginCall = false;
    __attribute__ ((tls_model ("initial-exec"))) thread_local long pluginCallAllocations = 0;
    std::atomic<long> threadAllocations { 0 };

   #if KLANQUIST_ALLOCATION_HOOK
    inline void note() noexcept
    {
        if (inPluginCall)
            ++pluginCallAllocations;

        if (countingThread)
            threadAllocations.fetch_add (1, std::memory_order_relaxed);
    }
   #endif
}

bool AllocationCounter::isAvailable() noexcept                                { return KLANQUIST_ALLOCATION_HOOK != 0; }
void AllocationCounter::setCountingOnThisThread (bool shouldCount) noexcept   { countingThread = shouldCount; }
long AllocationCounter::getCount() noexcept                                   { return threadAllocations.load(); }
void AllocationCounter::reset() noexcept                                      { threadAllocations = 0; }

void AllocationCounter::beginPluginCall() noexcept
{
    pluginCallAllocations = 0;
    inPluginCall = true;
}

void AllocationCounter::addToPluginCall (long count) noexcept
{
    if (inPluginCall)
        pluginCallAllocations += count;
}

long AllocationCounter::endPluginCall() noexcept
{
    inPluginCall = false;
    return pluginCallAllocations;
}

#if KLANQUIST_ALLOCATION_HOOK

// glibc's own entry points, so that the replacements below can forward to them.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

// JUCE's buffers and C plug-ins use malloc, C++ containers operator new: both are counted.
extern "C"
{
    void* malloc (size_t size)                      { note(); return __libc_malloc (size); }
    void* calloc (size_t n, size_t size)            { note(); return __libc_calloc (n, size); }
    void* realloc (void* p, size_t size)            { note(); return __libc_realloc (p, size); }
    void* memalign (size_t align, size_t size)      { note(); return __libc_memalign (align, size); }
    void* aligned_alloc (size_t align, size_t size) { note(); return __libc_memalign (align, size); }
    void free (void* p)                             { __libc_free (p); }

    int posix_memalign (void** result, size_t align, size_t size)
    {
        note();
        *result = __libc_memalign (align, size);
        return *result != nullptr ? 0 : ENOMEM;
    }
}

void* operator new (std::size_t size)
{
    note();

    if (void* p = __libc_malloc (size != 0 ? size : 1))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)                     { return operator new (size); }
void operator delete (void* p) noexcept                     { __libc_free (p); }
void operator delete[] (void* p) noexcept                   { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept        { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept      { __libc_free (p); }

#endif
