#pragma once

#include <cstdint>
#include <optional>
#include <thread>

namespace Odbc {

// The processor time a thread has used so far, in the finest unit the platform counts; the same
// value twice means that the thread did nothing in between. Empty where the platform cannot tell.
std::optional<std::uint64_t> ProcessorTimeOf(std::thread& thread);

} // namespace Odbc
