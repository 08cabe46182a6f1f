#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Texts inside the program are code page 936 byte strings. This module is the one place where they
// meet Unicode (Qt, the ODBC drivers, registry files in Unicode) and where their multi-byte structure
// is looked at.
//
// Text read from a database may hold characters that code page 936 lacks. Such a character is kept as
// a four-byte sequence of the form GB18030 uses: a lead byte, a digit, a lead byte, a digit, which
// code page 936 never produces. For the characters beyond the Basic Multilingual Plane the four bytes
// are exactly GB18030's; for the few characters of the Basic Multilingual Plane that code page 936
// lacks they lie in a range that GB18030 leaves unassigned. Only ToUnicode reads them back.
namespace Cp936 {

// A byte that starts a double-byte character.
constexpr bool IsLeadByte(unsigned char byte)
{
    return byte >= 0x81 && byte <= 0xFE;
}
// A byte that may follow a lead byte.
constexpr bool IsTrailByte(unsigned char byte)
{
    return byte >= 0x40 && byte <= 0xFE && byte != 0x7F;
}

// The length of the character that starts at a position: 2 for a lead byte and a trail byte, 4 for
// the four-byte form, otherwise 1 (which includes a lead byte that nothing valid follows).
std::size_t CharLength(std::string_view text, std::size_t at);

// True when every lead byte is followed by a trail byte (no four-byte forms).
bool IsWellFormed(std::string_view text);
// The text as it comes back from Windows' conversion to Unicode and back, which is how the registry
// editor reads a code page 936 file: a lead byte takes the byte after it unless that is a zero, and a
// pair that is no character becomes "?", as does a lead byte at the end or before a zero. The other
// bytes stay as they are.
std::string ThroughUnicode(std::string_view text);

// The length of a text in UTF-16 units, as the registry counts the length of a name.
std::size_t Utf16Length(std::string_view text);
std::size_t Utf16LengthOfUtf8(std::string_view utf8);

// Compares without regard to ASCII letter case; the bytes of a double-byte character compare exactly.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
// The text with its ASCII letters in upper case, double-byte characters untouched: a key under which
// EqualsIgnoringAsciiCase texts meet.
std::string FoldAsciiCase(std::string_view text);

// Splits at a separator byte that is not part of a double-byte character.
std::vector<std::string> Split(std::string_view text, char separator);

// Bytes that are no character (a lone lead byte, an undefined pair, 0xFF) become U+FFFD each.
QString ToUnicode(std::string_view text);
// Empty when the text holds a character that code page 936 cannot represent.
std::optional<std::string> FromUnicode(QStringView text);
// As the ANSI functions of Windows convert: each UTF-16 unit that code page 936 cannot represent
// becomes "?".
std::string FromUnicodeLossy(QStringView text);
// Text from a database: characters that code page 936 lacks are kept in the four-byte form; a lone
// surrogate becomes U+FFFD.
std::string FromUnicodeExtended(QStringView text);
// The same, appended to a buffer; text that is all ASCII, the common case, is copied unit by unit.
void AppendUnicodeExtended(std::u16string_view text, std::string& out);

std::string ToUtf8(std::string_view text);
// Empty when the UTF-8 text is malformed or holds a character that code page 936 cannot represent.
std::optional<std::string> FromUtf8(std::string_view utf8);
// As FromUnicodeLossy, for UTF-8 text; malformed bytes become "?" too.
std::string FromUtf8Lossy(std::string_view utf8);
// As FromUnicodeLossy, for UTF-16LE bytes: an odd last byte is dropped, a lone surrogate becomes "?".
std::string FromUtf16LeLossy(std::string_view bytes);
// The other way, as the ANSI functions of Windows store text: bytes that are no character become "?".
std::string ToUtf16LeLossy(std::string_view text);
std::string ToUtf8Lossy(std::string_view text);

// UTF-8 that is well formed: no stray or missing continuation bytes, no surrogates, no overlong forms.
bool IsUtf8(std::string_view text);
// UTF-16LE bytes as UTF-8. Empty when they are not UTF-16 (an odd length, a lone surrogate); then
// faultAt, when given, receives the offset of the first unit that is not.
std::optional<std::string> Utf16LeToUtf8(std::string_view bytes, std::size_t* faultAt = nullptr);
// Well-formed UTF-8 as UTF-16LE bytes.
std::string Utf8ToUtf16Le(std::string_view utf8);

// The program's own texts are written in UTF-8 in the sources; this gives their code page 936 bytes.
std::string Literal(std::string_view utf8);

} // namespace Cp936
