/*
 * Replaces the C library's heap allocators, C++ operator new and delete, the pthread lock and wait
 * functions, semaphores, syscall, and a set of file, socket, sleep, mapping and thread-creation
 * calls with definitions that first record the call and then hand it on to the C library. The
 * allocators count through AllocationCounter and forward straight to glibc's __libc_ entry points.
 * The other functions look up the next definition once through dlsym(RTLD_NEXT) and cache it in an
 * atomic slot of their own. Each record carries its caller's return address, so
 * RealtimeCallCounter can tell where a call came from. nanosleep may also have its request
 * lengthened by HostThreadNames, and nothing here is defined when KLANQUIST_INTERPOSED_CALLS is 0.
 */
#include "engine/InterposedCalls.h"
#include "engine/AllocationCounter.h"
#include "engine/HostThreadNames.h"
#include "engine/RealtimeCallCounter.h"
#include "engine/ZeroedAllocationScope.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <new>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

// Defined in both build configurations, unlike everything below, so callers can ask at run time
// without testing the build switch themselves.
bool InterposedCalls::areInstalled() noexcept     { return KLANQUIST_INTERPOSED_CALLS != 0; }

#if KLANQUIST_INTERPOSED_CALLS

namespace
{
    using F = RealtimeCallCounts;

    /** The C library's own definition of a function, looked up once. The dynamic linker's
        lookup neither allocates nor calls any function defined here. */
    template <typename Signature>
    Signature* realFunction (std::atomic<void*>& slot, const char* name) noexcept
    {
        // Acquire pairs with the release store below, so a thread that reads a non-null pointer
        // reads the one another thread stored.
        void* function = slot.load (std::memory_order_acquire);

        // Null means not yet looked up. A lookup that finds nothing also stores null, so that
        // lookup is tried again on the next call.
        if (function == nullptr)
        {
            // RTLD_NEXT skips the object that defines these wrappers and finds the definition that
            // would have been bound without them, normally the C library's.
            function = dlsym (RTLD_NEXT, name);
            slot.store (function, std::memory_order_release);
        }

        // The slot holds an untyped pointer. The cast restores the signature that KLANQUIST_REAL
        // deduces from the C library's own declaration.
        return reinterpret_cast<Signature*> (function);
    }

    // Notes a call from the caller of the function this is used in.
    #define KLANQUIST_NOTE(function)  RealtimeCallCounter::note (F::function, __builtin_return_address (0))

    // Declares the slot of a forwarded function and yields its real definition.
    #define KLANQUIST_REAL(name)  ([]() noexcept { static std::atomic<void*> slot { nullptr }; \
                                                   return realFunction<decltype (::name)> (slot, #name); }())
}

//==============================================================================
// Heap allocations: JUCE's buffers and C plug-ins use malloc, C++ containers operator new.

// glibc's own entry points, so that the replacements below can forward to them without a
// lookup (the lookup itself may allocate).
extern "C"
{
    // The replacements below forward to these rather than to malloc and friends, because a call to
    // malloc from inside malloc would reach the replacement again and recurse.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

extern "C"
{
    // Counts the allocation and records the caller. Inside a ZeroedAllocationScope it hands out
    // zero-filled memory of the same size instead of leaving the memory uncleared.
    void* malloc (size_t size)
    {
        AllocationCounter::noteAllocation();
        KLANQUIST_NOTE (mallocCall);

        // calloc with a count of 1 gives the same size as malloc but cleared. For example,
        // malloc(64) inside the scope returns 64 zero bytes.
        if (ZeroedAllocationScope::isActive())
            return __libc_calloc (1, size);

        return __libc_malloc (size);
    }

    // Recorded as a call kind of its own. Any overflow in n times size is left to glibc's calloc
    // to handle.
    void* calloc (size_t n, size_t size)
    {
        AllocationCounter::noteAllocation();
        KLANQUIST_NOTE (callocCall);
        return __libc_calloc (n, size);
    }

    // Every call is counted as an allocation, whether it grows, shrinks or moves the block,
    // because the counter sees only that the call happened.
    void* realloc (void* p, size_t size)
    {
        AllocationCounter::noteAllocation();
        KLANQUIST_NOTE (reallocCall);
        return __libc_realloc (p, size);
    }

    void* memalign (size_t align, size_t size)
    {
        AllocationCounter::noteAllocation();
        KLANQUIST_NOTE (memalignCall);
        return __libc_memalign (align, size);
    }

    // Served by __libc_memalign, which takes the same alignment and size. It is noted under its
    // own kind, so it stays distinct from memalign in the counts.
    void* aligned_alloc (size_t align, size_t size)
    {
        AllocationCounter::noteAllocation();
        KLANQUIST_NOTE (alignedAllocCall);
        return __libc_memalign (align, size);
    }

    // Reports failure through the return value as ENOMEM, as posix_memalign does, and does not set
    // errno. *result is written even when the allocation returns null.
    int posix_memalign (void** result, size_t align, size_t size)
    {
        AllocationCounter::noteAllocation();
        KLANQUIST_NOTE (posixMemalignCall);
        *result = __libc_memalign (align, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    // Frees are neither counted nor noted; only calls that acquire memory are tracked.
    void free (void* p)     { __libc_free (p); }
}

// A zero-size request asks for 1 byte, so every successful new yields a non-null pointer. When the
// allocation fails, the call throws instead of returning null.
void* operator new (std::size_t size)
{
    AllocationCounter::noteAllocation();
    KLANQUIST_NOTE (operatorNewCall);

    if (void* p = __libc_malloc (size != 0 ? size : 1))
        return p;

    throw std::bad_alloc();
}

// Takes the same path as scalar new and is noted under the same kind, operatorNewCall.
void* operator new[] (std::size_t size)
{
    AllocationCounter::noteAllocation();
    KLANQUIST_NOTE (operatorNewCall);

    if (void* p = __libc_malloc (size != 0 ? size : 1))
        return p;

    throw std::bad_alloc();
}

// All four forms of delete go straight to __libc_free, matching the __libc_malloc calls in new.
// The sized forms ignore the size.
void operator delete (void* p) noexcept                     { __libc_free (p); }
void operator delete[] (void* p) noexcept                   { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept        { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept      { __libc_free (p); }

//==============================================================================
// Locks (std::mutex and std::shared_mutex end in these), and futex calls made directly.

extern "C"
{
    // Each lock function records the call and then forwards through a slot that KLANQUIST_REAL
    // declares as a static inside this function, so each wrapper looks up its real definition
    // separately and only once.
    int pthread_mutex_lock (pthread_mutex_t* m) noexcept
    {
        KLANQUIST_NOTE (mutexLock);
        return KLANQUIST_REAL (pthread_mutex_lock) (m);
    }

    // A try-lock returns at once when the mutex is held. It is still noted, under its own kind, so
    // it can be told apart from a blocking lock in the counts.
    int pthread_mutex_trylock (pthread_mutex_t* m) noexcept
    {
        KLANQUIST_NOTE (mutexTrylock);
        return KLANQUIST_REAL (pthread_mutex_trylock) (m);
    }

    int pthread_mutex_timedlock (pthread_mutex_t* m, const struct timespec* t) noexcept
    {
        KLANQUIST_NOTE (mutexTimedlock);
        return KLANQUIST_REAL (pthread_mutex_timedlock) (m, t);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* l) noexcept
    {
        KLANQUIST_NOTE (rwlockRdlock);
        return KLANQUIST_REAL (pthread_rwlock_rdlock) (l);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* l) noexcept
    {
        KLANQUIST_NOTE (rwlockWrlock);
        return KLANQUIST_REAL (pthread_rwlock_wrlock) (l);
    }

    int pthread_rwlock_tryrdlock (pthread_rwlock_t* l) noexcept
    {
        KLANQUIST_NOTE (rwlockTryrdlock);
        return KLANQUIST_REAL (pthread_rwlock_tryrdlock) (l);
    }

    int pthread_rwlock_trywrlock (pthread_rwlock_t* l) noexcept
    {
        KLANQUIST_NOTE (rwlockTrywrlock);
        return KLANQUIST_REAL (pthread_rwlock_trywrlock) (l);
    }

    // Condition waits are noted on entry, before the call releases the mutex and blocks.
    int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
    {
        KLANQUIST_NOTE (condWait);
        return KLANQUIST_REAL (pthread_cond_wait) (c, m);
    }

    int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
    {
        KLANQUIST_NOTE (condTimedwait);
        return KLANQUIST_REAL (pthread_cond_timedwait) (c, m, t);
    }

    // Semaphore waits are recorded like lock calls before forwarding.
    int sem_wait (sem_t* s)
    {
        KLANQUIST_NOTE (semWait);
        return KLANQUIST_REAL (sem_wait) (s);
    }

    int sem_timedwait (sem_t* s, const struct timespec* t)
    {
        KLANQUIST_NOTE (semTimedwait);
        return KLANQUIST_REAL (sem_timedwait) (s, t);
    }

    // The variadic list carries no argument count, so six longs are read whatever the call number.
    // All six are passed on to the real syscall.
    long syscall (long number, ...) noexcept
    {
        va_list args;
        va_start (args, number);
        long a[6];

        for (auto& arg : a)
            arg = va_arg (args, long);

        va_end (args);

        // Futex calls are split off, so waits made directly on a futex are counted apart from
        // every other system call.
        if (number == SYS_futex)
            KLANQUIST_NOTE (futexCall);
        else
            KLANQUIST_NOTE (otherSyscall);

        return KLANQUIST_REAL (syscall) (number, a[0], a[1], a[2], a[3], a[4], a[5]);
    }
}

//==============================================================================
// Blocking calls, the file system, sockets, sleeps, memory mapping and threads.

extern "C"
{
    // The mode is read only when O_CREAT or O_TMPFILE is set, the cases in which the caller passes
    // one; otherwise 0 is forwarded. O_TMPFILE is matched on all its bits because it includes
    // O_DIRECTORY, so flags that carry only O_DIRECTORY do not pick up a mode.
    int open (const char* path, int flags, ...)
    {
        mode_t mode = 0;

        if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        {
            va_list args;
            va_start (args, flags);
            mode = (mode_t) va_arg (args, int);
            va_end (args);
        }

        KLANQUIST_NOTE (openCall);
        return KLANQUIST_REAL (open) (path, flags, mode);
    }

    // Same mode handling as open, noted under its own kind for the 64-bit entry point.
    int open64 (const char* path, int flags, ...)
    {
        mode_t mode = 0;

        if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        {
            va_list args;
            va_start (args, flags);
            mode = (mode_t) va_arg (args, int);
            va_end (args);
        }

        KLANQUIST_NOTE (open64Call);
        return KLANQUIST_REAL (open64) (path, flags, mode);
    }

    // Same mode handling as open, with the directory descriptor passed through unchanged.
    int openat (int directory, const char* path, int flags, ...)
    {
        mode_t mode = 0;

        if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        {
            va_list args;
            va_start (args, flags);
            mode = (mode_t) va_arg (args, int);
            va_end (args);
        }

        KLANQUIST_NOTE (openatCall);
        return KLANQUIST_REAL (openat) (directory, path, flags, mode);
    }

    // Same mode handling as openat, for the 64-bit entry point.
    int openat64 (int directory, const char* path, int flags, ...)
    {
        mode_t mode = 0;

        if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        {
            va_list args;
            va_start (args, flags);
            mode = (mode_t) va_arg (args, int);
            va_end (args);
        }

        KLANQUIST_NOTE (openat64Call);
        return KLANQUIST_REAL (openat64) (directory, path, flags, mode);
    }

    // Reads and writes are noted on every descriptor, whatever it refers to, since the wrapper
    // does not look at what the descriptor is.
    ssize_t read (int fd, void* buffer, size_t size)
    {
        KLANQUIST_NOTE (readCall);
        return KLANQUIST_REAL (read) (fd, buffer, size);
    }

    ssize_t write (int fd, const void* buffer, size_t size)
    {
        KLANQUIST_NOTE (writeCall);
        return KLANQUIST_REAL (write) (fd, buffer, size);
    }

    // The stdio calls are noted under kinds separate from open and write, so the counts show which
    // layer the caller used.
    FILE* fopen (const char* path, const char* mode)
    {
        KLANQUIST_NOTE (fopenCall);
        return KLANQUIST_REAL (fopen) (path, mode);
    }

    FILE* fopen64 (const char* path, const char* mode)
    {
        KLANQUIST_NOTE (fopen64Call);
        return KLANQUIST_REAL (fopen64) (path, mode);
    }

    size_t fwrite (const void* data, size_t size, size_t count, FILE* file)
    {
        KLANQUIST_NOTE (fwriteCall);
        return KLANQUIST_REAL (fwrite) (data, size, count, file);
    }

    int fflush (FILE* file)
    {
        KLANQUIST_NOTE (fflushCall);
        return KLANQUIST_REAL (fflush) (file);
    }

    // Closing is noted like opening, since it is also a call into the file system.
    int close (int fd)
    {
        KLANQUIST_NOTE (closeCall);
        return KLANQUIST_REAL (close) (fd);
    }

    // The socket calls are only noted; every argument is passed through untouched.
    int socket (int domain, int type, int protocol) noexcept
    {
        KLANQUIST_NOTE (socketCall);
        return KLANQUIST_REAL (socket) (domain, type, protocol);
    }

    int connect (int fd, const struct sockaddr* address, socklen_t length)
    {
        KLANQUIST_NOTE (connectCall);
        return KLANQUIST_REAL (connect) (fd, address, length);
    }

    ssize_t send (int fd, const void* buffer, size_t size, int flags)
    {
        KLANQUIST_NOTE (sendCall);
        return KLANQUIST_REAL (send) (fd, buffer, size, flags);
    }

    ssize_t recv (int fd, void* buffer, size_t size, int flags)
    {
        KLANQUIST_NOTE (recvCall);
        return KLANQUIST_REAL (recv) (fd, buffer, size, flags);
    }

    ssize_t sendto (int fd, const void* buffer, size_t size, int flags, const struct sockaddr* to, socklen_t length)
    {
        KLANQUIST_NOTE (sendtoCall);
        return KLANQUIST_REAL (sendto) (fd, buffer, size, flags, to, length);
    }

    ssize_t recvfrom (int fd, void* buffer, size_t size, int flags, struct sockaddr* from, socklen_t* length)
    {
        KLANQUIST_NOTE (recvfromCall);
        return KLANQUIST_REAL (recvfrom) (fd, buffer, size, flags, from, length);
    }

    // poll and select are noted before they block, whatever the timeout, including a zero timeout
    // that only checks the descriptors.
    int poll (struct pollfd* fds, nfds_t count, int timeout)
    {
        KLANQUIST_NOTE (pollCall);
        return KLANQUIST_REAL (poll) (fds, count, timeout);
    }

    int select (int count, fd_set* readable, fd_set* writable, fd_set* exceptional, struct timeval* timeout)
    {
        KLANQUIST_NOTE (selectCall);
        return KLANQUIST_REAL (select) (count, readable, writable, exceptional, timeout);
    }

    // Noted with the nap as the caller asked for it, before any lengthening is applied.
    int nanosleep (const struct timespec* request, struct timespec* remaining)
    {
        KLANQUIST_NOTE (nanosleepCall);

        // The polling threads of a plug-in format's host code nap longer (HostThreadNames).
        struct timespec longer {};
        // lengthenNap may fill longer and return a pointer to it instead of to request. longer is
        // declared in this frame so that it stays valid through the real call below.
        request = HostThreadNames::lengthenNap (request, longer);

        return KLANQUIST_REAL (nanosleep) (request, remaining);
    }

    // Only noted; the lengthening of naps is applied to nanosleep alone, not to usleep, sleep or
    // clock_nanosleep.
    int usleep (useconds_t microseconds)
    {
        KLANQUIST_NOTE (usleepCall);
        return KLANQUIST_REAL (usleep) (microseconds);
    }

    unsigned int sleep (unsigned int seconds)
    {
        KLANQUIST_NOTE (sleepCall);
        return KLANQUIST_REAL (sleep) (seconds);
    }

    int clock_nanosleep (clockid_t clock, int flags, const struct timespec* request, struct timespec* remaining)
    {
        KLANQUIST_NOTE (clockNanosleepCall);
        return KLANQUIST_REAL (clock_nanosleep) (clock, flags, request, remaining);
    }

    // Mappings are noted whatever their flags or file, anonymous mappings included.
    void* mmap (void* address, size_t length, int protection, int flags, int fd, off_t offset) noexcept
    {
        KLANQUIST_NOTE (mmapCall);
        return KLANQUIST_REAL (mmap) (address, length, protection, flags, fd, offset);
    }

    void* mmap64 (void* address, size_t length, int protection, int flags, int fd, off64_t offset) noexcept
    {
        KLANQUIST_NOTE (mmap64Call);
        return KLANQUIST_REAL (mmap64) (address, length, protection, flags, fd, offset);
    }

    // Unmapping is noted as well, so both ends of a mapping show in the counts.
    int munmap (void* address, size_t length) noexcept
    {
        KLANQUIST_NOTE (munmapCall);
        return KLANQUIST_REAL (munmap) (address, length);
    }

    // Thread creation is noted in the calling thread before the new thread exists.
    int pthread_create (pthread_t* thread, const pthread_attr_t* attributes, void* (*start) (void*), void* argument) noexcept
    {
        KLANQUIST_NOTE (threadCreate);
        return KLANQUIST_REAL (pthread_create) (thread, attributes, start, argument);
    }
}

#endif
