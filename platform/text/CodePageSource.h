#pragma once

#include <array>

// What the platform knows of code page 936, asked once while the conversion tables are built: the
// character of every byte pair that starts with one lead byte. The platform's own converters are not
// used for texts, because they differ in what they do with bytes that are no character (the Windows
// system converter drops them without a sign).
namespace Cp936::Source {

constexpr char16_t kUndefined = 0xFFFF;
constexpr unsigned char kFirstTrail = 0x40;
constexpr int kTrailCount = 0xFE - kFirstTrail + 1;

// The character of each pair lead, kFirstTrail + i, or kUndefined (always for the trail 0x7F).
std::array<char16_t, kTrailCount> DecodeLeadRow(unsigned char lead);
// The character of a single byte from 0x80 up, or kUndefined.
char16_t DecodeHighByte(unsigned char byte);

} // namespace Cp936::Source
