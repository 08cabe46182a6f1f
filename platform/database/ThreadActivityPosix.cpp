/*
 * Reads a thread's processor-time clock in nanoseconds, or gives nothing when either call fails.
 */
#include "ThreadActivity.h"

#include <pthread.h>
#include <time.h>

namespace Odbc {

std::optional<std::uint64_t> ProcessorTimeOf(std::thread& thread)
{
    clockid_t clock{};
    timespec time{};
    if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0 || clock_gettime(clock, &time) != 0)
        return std::nullopt;
    // Seconds times a billion, plus the nanoseconds.
    return static_cast<std::uint64_t>(time.tv_sec) * 1000000000u + static_cast<std::uint64_t>(time.tv_nsec);
}

} // namespace Odbc
