// Code page 936 both ways: no crash, and a round trip wherever one is defined. The input is taken
// once as code page 936 bytes and once as UTF-16 code units.
#include "Cp936.h"
#include "FuzzCheck.h"

#include <QString>

#include <cstdint>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const QString decoded = Cp936::ToUnicode(bytes);
    if (const auto encoded = Cp936::FromUnicode(decoded))
        FUZZ_CHECK(Cp936::ToUnicode(*encoded) == decoded);
    FUZZ_CHECK(Cp936::ToUnicode(Cp936::FromUnicodeExtended(decoded)) == decoded);
    FUZZ_CHECK(Cp936::EqualsIgnoringAsciiCase(bytes, bytes));
    FUZZ_CHECK(Cp936::FoldAsciiCase(bytes).size() == size);

    QString text(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
    std::memcpy(text.data(), data, size / 2 * 2);
    if (const auto encoded = Cp936::FromUnicode(text)) {
        FUZZ_CHECK(Cp936::IsWellFormed(*encoded));
        FUZZ_CHECK(Cp936::ToUnicode(*encoded) == text);
    }
    FUZZ_CHECK(Cp936::ToUnicode(Cp936::FromUnicodeExtended(text)) == WithoutLoneSurrogates(text));
    const auto lossy = Cp936::FromUnicodeLossy(text);
    FUZZ_CHECK(Cp936::IsWellFormed(lossy));
    FUZZ_CHECK(Cp936::ToUnicode(lossy).size() <= text.size());
    return 0;
}
