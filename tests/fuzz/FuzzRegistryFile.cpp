// The registry file reader and writer: any bytes give no crash, no hang and bounded memory (the run
// sets the limits); whatever the reader accepts, the writer writes, reading that back gives the same
// keys, values, other lines and format, and writing it again gives the same bytes.
#include "FuzzCheck.h"
#include "RegFile.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const auto file = ParseRegFile(bytes, "HKEY_LOCAL_MACHINE");
        const auto written = WriteRegFile(file);
        const auto again = ParseRegFile(written, "HKEY_LOCAL_MACHINE");
        FUZZ_CHECK(again.format == file.format);
        FUZZ_CHECK(again.hive == file.hive);
        FUZZ_CHECK(again.unsectioned == file.unsectioned && again.trailing == file.trailing);
        FUZZ_CHECK(WriteRegFile(again) == written);
    } catch (const RegFileError& error) {
        FUZZ_CHECK(error.Line() >= 1);
    }
    return 0;
}
