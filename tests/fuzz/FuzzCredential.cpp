// The credential code: decoding any text never crashes and gives a quarter as many bytes or an
// EConvertError, and encoding then decoding gives the input back.
#include "Exceptions.h"
#include "FuzzCheck.h"
#include "unGlobal.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    try {
        const auto plain = DecodeCredential(input);
        FUZZ_CHECK(plain.size() == (size % 4 == 0 ? size / 4 : 0));
    } catch (const EConvertError& error) {
        FUZZ_CHECK(size % 4 == 0 && !error.Message().empty());
    }
    const auto code = EncodeCredential(input);
    FUZZ_CHECK(code.size() == size * 4);
    FUZZ_CHECK(code.find_first_not_of("0347") == std::string::npos);
    FUZZ_CHECK(DecodeCredential(code) == input);
    return 0;
}
