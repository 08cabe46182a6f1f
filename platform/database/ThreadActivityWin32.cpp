/*
 * Sums a thread's kernel and user times, which Windows counts in 100-nanosecond units, reaching
 * the thread's handle through pthreads.
 */
#include "ThreadActivity.h"

#include "WinApi.h"

#include <pthread.h>

namespace Odbc {

std::optional<std::uint64_t> ProcessorTimeOf(std::thread& thread)
{
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    const auto handle = static_cast<HANDLE>(pthread_gethandle(thread.native_handle()));
    if (handle == nullptr || !GetThreadTimes(handle, &created, &exited, &kernel, &user))
        return std::nullopt;
    const auto count = [](const FILETIME& time) {
        // Joins the two 32-bit halves into one 64-bit count.
        return static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
    };
    return count(kernel) + count(user);
}

} // namespace Odbc
