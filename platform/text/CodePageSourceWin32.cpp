/*
 * Answers CodePageSource's questions through MultiByteToWideChar for code page 936, one byte or
 * byte pair per call. MB_ERR_INVALID_CHARS makes the call fail on a sequence with no character
 * instead of substituting one. A sequence counts as a character only when it yields exactly one
 * UTF-16 unit.
 */
#include "CodePageSource.h"

#include <windows.h>

namespace Cp936::Source {
namespace {

constexpr UINT kCodePage = 936;

char16_t Decode(const char* bytes, int length)
{
    wchar_t character[2] = {};
    const int count = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes, length, character, 2);
    return count == 1 ? static_cast<char16_t>(character[0]) : kUndefined;
}

} // namespace

std::array<char16_t, kTrailCount> DecodeLeadRow(unsigned char lead)
{
    std::array<char16_t, kTrailCount> row{};
    for (int i = 0; i < kTrailCount; ++i) {
        const char pair[2] = {static_cast<char>(lead), static_cast<char>(kFirstTrail + i)};
        row[static_cast<std::size_t>(i)] = Decode(pair, 2);
    }
    return row;
}

char16_t DecodeHighByte(unsigned char byte)
{
    const char single = static_cast<char>(byte);
    return Decode(&single, 1);
}

} // namespace Cp936::Source
