#include "plugins/ChildAudioExchange.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

// Shared between processes: the futex calls are the plain ones, not the process-private kind.
void ChildAudioExchange::wait (std::atomic<std::uint32_t>& word, std::uint32_t expected, const timespec* timeout) noexcept
{
    ::syscall (SYS_futex, reinterpret_cast<std::uint32_t*> (&word), FUTEX_WAIT, expected, timeout, nullptr, 0);
}

void ChildAudioExchange::wake (std::atomic<std::uint32_t>& word) noexcept
{
    ::syscall (SYS_futex, reinterpret_cast<std::uint32_t*> (&word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}
