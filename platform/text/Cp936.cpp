/*
 * Converts between code page 936 bytes and Unicode, and walks code page 936 text one character at
 * a time. Tables built once on first use from what CodePageSource reports decode single bytes and
 * lead/trail pairs, and hold the first byte sequence of each Basic Multilingual Plane character
 * for the way back. Four-byte forms of lead, digit, lead, digit carry characters the tables lack.
 * Every conversion to bytes goes through Encode, whose Missing choice decides between failing,
 * writing "?" and writing a four-byte form. Byte-level helpers step by CharLength, so a byte
 * inside a pair is never taken for an ASCII character.
 */
#include "Cp936.h"

#include "CodePageSource.h"

#include <QStringDecoder>

#include <array>
#include <memory>
#include <stdexcept>

namespace Cp936 {
namespace {

// What any byte sequence with no character decodes to: Unicode's replacement character.
constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kUndefined = Source::kUndefined;
// One row of pairs for each lead byte from 0x81 to 0xFE, 126 rows in all; Pair indexes them by
// lead - 0x81.
constexpr int kLeadCount = 0xFE - 0x81 + 1;

// Both directions of code page 936, built once from what the platform knows of it.
class Tables {
public:
    Tables()
    {
        // Bytes below 0x80 decode to themselves, so ASCII passes through the tables unchanged in
        // both directions.
        for (int byte = 0; byte < 0x80; ++byte)
            single_[static_cast<std::size_t>(byte)] = static_cast<char16_t>(byte);
        // A lead byte on its own is no character, so its single entry stays kUndefined and only a
        // following trail byte gives it meaning.
        for (int byte = 0x80; byte <= 0xFF; ++byte)
            single_[static_cast<std::size_t>(byte)] =
                IsLeadByte(static_cast<unsigned char>(byte)) ? kUndefined : Source::DecodeHighByte(byte);
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            pairs_[static_cast<std::size_t>(lead - 0x81)] = Source::DecodeLeadRow(static_cast<unsigned char>(lead));

        // The way back: single bytes first, then the pairs in order, so that a character that two
        // sequences decode to is written as the first of them, as the code page's own encoder does.
        encoded_.fill(kNotEncodable);
        for (int byte = 0; byte <= 0xFF; ++byte) {
            const char16_t character = single_[static_cast<std::size_t>(byte)];
            if (character != kUndefined && encoded_[character] == kNotEncodable)
                encoded_[character] = static_cast<std::uint16_t>(byte);
        }
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int i = 0; i < Source::kTrailCount; ++i) {
                const char16_t character = pairs_[static_cast<std::size_t>(lead - 0x81)][static_cast<std::size_t>(i)];
                // Example: lead 0x81 with trail 0x40 is stored as 0x8140, and Append later splits
                // it back into 0x81 and 0x40.
                if (character != kUndefined && encoded_[character] == kNotEncodable)
                    encoded_[character] = static_cast<std::uint16_t>(lead << 8 | (Source::kFirstTrail + i));
            }
        }
    }

    // Valid for any byte; lead bytes read kUndefined.
    char16_t Single(unsigned char byte) const { return single_[byte]; }
    // Callers reach this only after IsLeadByte and IsTrailByte accept the two bytes; indexes are
    // not checked here.
    char16_t Pair(unsigned char lead, unsigned char trail) const
    {
        return pairs_[static_cast<std::size_t>(lead - 0x81)][static_cast<std::size_t>(trail - Source::kFirstTrail)];
    }
    // Appends the bytes of a character of the Basic Multilingual Plane; false when it has none.
    bool Append(char16_t character, std::string& out) const
    {
        const std::uint16_t code = encoded_[character];
        if (code == kNotEncodable)
            return false;
        // A code above 0xFF is a pair and writes its lead byte first, so 0x8140 gives 0x81 then
        // 0x40, while 0x41 gives the single byte "A".
        if (code > 0xFF)
            out += static_cast<char>(code >> 8);
        out += static_cast<char>(code & 0xFF);
        return true;
    }

private:
    // No character is written as 0xFFFF: 0xFF is no lead byte.
    static constexpr std::uint16_t kNotEncodable = 0xFFFF;

    std::array<char16_t, 0x100> single_{};
    std::array<std::array<char16_t, Source::kTrailCount>, kLeadCount> pairs_{};
    // Indexed by the UTF-16 unit itself, 65536 entries, each holding the single byte or lead << 8
    // | trail that encodes it.
    std::array<std::uint16_t, 0x10000> encoded_{};
};

const Tables& Table()
{
    // Built on the first call only. The language makes that initialisation happen once even when
    // threads race to it, and every later call shares the same tables.
    static const auto tables = std::make_unique<const Tables>();
    return *tables;
}

// Reads the byte as unsigned, so comparisons against 0x80 and above hold where char is signed. The
// index must be below text.size().
unsigned char At(std::string_view text, std::size_t index)
{
    return static_cast<unsigned char>(text[index]);
}

constexpr bool IsDigit(unsigned char byte)
{
    return byte >= 0x30 && byte <= 0x39;
}

// ---- the four-byte form ----
// Its linear index runs over lead, digit, lead, digit. GB18030 gives the planes beyond the Basic
// Multilingual Plane the indexes from kSupplementaryBase; the Basic Multilingual Plane goes above
// them, where GB18030 assigns nothing.
constexpr std::uint32_t kSupplementaryBase = 189000;
// The Basic Multilingual Plane takes indexes kBasicPlaneBase to kBasicPlaneBase + 0xFFFF. Lead
// bytes up to 0xFE reach at most ((125*10+9)*126+125)*10+9 = 1587599, which still covers that
// range.
constexpr std::uint32_t kBasicPlaneBase = kSupplementaryBase + 0x100000;

// True when four bytes remain from at and they alternate lead, digit, lead, digit. Anything
// shorter is left to CharLength to read as a pair or a single byte.
bool IsFourByteForm(std::string_view text, std::size_t at)
{
    return at + 3 < text.size() && IsLeadByte(At(text, at)) && IsDigit(At(text, at + 1)) &&
           IsLeadByte(At(text, at + 2)) && IsDigit(At(text, at + 3));
}

char32_t FourByteCharacter(std::string_view text, std::size_t at)
{
    // A mixed-radix index with 10 digits per lead and 126 leads per digit. Example: 0x90 0x30 0x81
    // 0x30 gives ((15*10+0)*126+0)*10+0 = 189000, which is kSupplementaryBase and so U+10000.
    const std::uint32_t index =
        ((static_cast<std::uint32_t>(At(text, at) - 0x81) * 10 + (At(text, at + 1) - 0x30)) * 126 +
         (At(text, at + 2) - 0x81)) *
            10 +
        (At(text, at + 3) - 0x30);
    // Indexes below kSupplementaryBase, and those past the end of the Basic Multilingual Plane
    // range, end at kReplacement.
    if (index >= kSupplementaryBase && index < kBasicPlaneBase)
        return 0x10000 + (index - kSupplementaryBase);
    // A surrogate is no character: decoded, it would leave a lone half of a pair in the text.
    const char32_t basic = index - kBasicPlaneBase;
    // basic wraps around for indexes below kBasicPlaneBase, which unsigned arithmetic allows; the
    // index test keeps such a wrapped value from being accepted.
    if (index >= kBasicPlaneBase && basic < 0x10000 && !QChar::isSurrogate(basic))
        return basic;
    return kReplacement;
}

// The inverse of FourByteCharacter: it peels off the last digit, then the second lead, then the
// first digit, leaving the first lead. Example: U+10000 gives index 189000, then 0x30, 0x81, 0x30,
// and 0x81 + 15 = 0x90 first.
void AppendFourByteForm(char32_t character, std::string& out)
{
    std::uint32_t index =
        character >= 0x10000 ? kSupplementaryBase + (character - 0x10000) : kBasicPlaneBase + character;
    char bytes[4];
    bytes[3] = static_cast<char>(0x30 + index % 10);
    index /= 10;
    bytes[2] = static_cast<char>(0x81 + index % 126);
    index /= 126;
    bytes[1] = static_cast<char>(0x30 + index % 10);
    bytes[0] = static_cast<char>(0x81 + index / 10);
    out.append(bytes, 4);
}

// What to do with a character that code page 936 lacks.
enum class Missing { Fail, Question, FourByte };

// Converts UTF-16 text; false when a character is missing and that fails the conversion.
bool Encode(QStringView text, Missing missing, std::string& out)
{
    // Reserves two bytes per unit, the size of a pair; four-byte forms may still grow the string.
    out.reserve(out.size() + static_cast<std::size_t>(text.size()) * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // ASCII passes as one byte without touching the tables, so all-ASCII text never builds
        // them here.
        if (unit < 0x80) {
            out += static_cast<char>(unit);
            continue;
        }
        // Surrogates never go through the table: a lone half has no bytes, and pairs are handled
        // only in the four-byte branch.
        if (!QChar::isSurrogate(unit) && Table().Append(unit, out))
            continue;
        if (missing == Missing::Fail)
            return false;
        if (missing == Missing::Question) {
            out += '?';
            continue;
        }
        char32_t character = kReplacement;
        // A high surrogate followed by a low one is joined, and ++i consumes both. A lone
        // surrogate is written as the four-byte form of U+FFFD.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            character = QChar::surrogateToUcs4(unit, text[++i].unicode());
        else if (!QChar::isSurrogate(unit))
            character = unit;
        AppendFourByteForm(character, out);
    }
    return true;
}

} // namespace

// Requires at < text.size(). A lead byte with no trail after it counts as one byte, so the result
// is 1, 2 or 4 and callers always advance.
std::size_t CharLength(std::string_view text, std::size_t at)
{
    if (!IsLeadByte(At(text, at)))
        return 1;
    if (IsFourByteForm(text, at))
        return 4;
    return at + 1 < text.size() && IsTrailByte(At(text, at + 1)) ? 2 : 1;
}

// Checks only that each lead byte is followed by a trail byte, not whether the pair is defined. A
// pair consumes its trail, and empty text counts as well formed.
bool IsWellFormed(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!IsLeadByte(At(text, i)))
            continue;
        if (i + 1 >= text.size() || !IsTrailByte(At(text, i + 1)))
            return false;
        ++i;
    }
    return true;
}

// Gives the bytes a text would have after decoding and re-encoding through the ANSI functions.
// Defined pairs stay, a lead byte and the byte after it otherwise become one "?", and every
// non-lead byte is copied unchanged.
std::string ThroughUnicode(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char byte = At(text, i);
        if (!IsLeadByte(byte)) {
            result += static_cast<char>(byte);
            continue;
        }
        // A zero ends a text: it is never taken as a second byte.
        const bool paired = i + 1 < text.size() && text[i + 1] != '\0';
        if (paired && IsTrailByte(At(text, i + 1)) && Table().Pair(byte, At(text, i + 1)) != kUndefined)
            result.append(text.substr(i, 2));
        else
            result += '?';
        // The second byte is consumed even when the pair was undefined or not a trail. A lead
        // before a zero or at the end consumes only itself, so 0x81 0x00 gives "?" followed by
        // 0x00.
        i += paired ? 1 : 0;
    }
    return result;
}

// Counts the UTF-16 units ToUnicode would produce. A four-byte form above U+FFFF counts two, and
// undefined sequences count one each, as each becomes U+FFFD.
std::size_t Utf16Length(std::string_view text)
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto length = CharLength(text, i);
        units += length == 4 && FourByteCharacter(text, i) >= 0x10000 ? 2 : 1;
        i += length;
    }
    return units;
}

// Counts every byte that is not a 10xxxxxx continuation byte, and two for a lead from 0xF0, whose
// character needs a surrogate pair. The count is right only for well-formed UTF-8; "a" plus one
// four-byte character gives 1 + 2 = 3.
std::size_t Utf16LengthOfUtf8(std::string_view utf8)
{
    std::size_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        units += (byte & 0xC0) != 0x80 ? (byte >= 0xF0 ? 2 : 1) : 0;
    }
    return units;
}

// Only single-byte characters are folded, so a pair whose trail byte lies in 'a'..'z' keeps its
// bytes.
std::string FoldAsciiCase(std::string_view text)
{
    std::string folded(text);
    for (std::size_t i = 0; i < folded.size();) {
        const auto length = CharLength(folded, i);
        if (length == 1 && folded[i] >= 'a' && folded[i] <= 'z')
            folded[i] = static_cast<char>(folded[i] - 'a' + 'A');
        i += length;
    }
    return folded;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    // Folding never changes a length, so texts of unequal size are rejected before any folding.
    return a.size() == b.size() && FoldAsciiCase(a) == FoldAsciiCase(b);
}

// The separator counts only as a character of its own, never as the second byte of a pair. At
// least one part always comes back: empty text gives one empty part, and "a,b," split at ',' gives
// "a", "b" and "".
std::vector<std::string> Split(std::string_view text, char separator)
{
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < text.size();) {
        const auto length = CharLength(text, i);
        if (length == 1 && text[i] == separator)
            parts.emplace_back();
        else
            parts.back().append(text.substr(i, length));
        i += length;
    }
    return parts;
}

QString ToUnicode(std::string_view text)
{
    QString unicode;
    unicode.reserve(static_cast<qsizetype>(text.size()));
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char byte = At(text, i);
        if (byte < 0x80) {
            unicode += QChar(byte);
            ++i;
            continue;
        }
        const Tables& table = Table();
        const auto length = CharLength(text, i);
        // A lone lead byte keeps kReplacement, since neither branch below applies to it; undefined
        // single bytes and pairs also end as U+FFFD.
        char16_t character = kReplacement;
        if (length == 4) {
            // fromUcs4 yields two units for a character above U+FFFF.
            unicode += QStringView(QChar::fromUcs4(FourByteCharacter(text, i)));
            i += 4;
            continue;
        }
        if (length == 2)
            character = table.Pair(byte, At(text, i + 1));
        else if (!IsLeadByte(byte))
            character = table.Single(byte);
        unicode += QChar(character == kUndefined ? kReplacement : character);
        i += length;
    }
    return unicode;
}

std::optional<std::string> FromUnicode(QStringView text)
{
    std::string bytes;
    if (!Encode(text, Missing::Fail, bytes))
        return std::nullopt;
    return bytes;
}

std::string FromUnicodeLossy(QStringView text)
{
    std::string bytes;
    Encode(text, Missing::Question, bytes);
    return bytes;
}

std::string FromUnicodeExtended(QStringView text)
{
    std::string bytes;
    Encode(text, Missing::FourByte, bytes);
    return bytes;
}

void AppendUnicodeExtended(std::u16string_view text, std::string& out)
{
    // ORing every unit shows at once whether any unit has a bit at 0x80 or above. If none has, the
    // text is ASCII and is copied byte for byte without Encode; empty text takes this branch and
    // appends nothing.
    char16_t all = 0;
    for (const char16_t unit : text)
        all |= unit;
    if (all < 0x80) {
        const auto start = out.size();
        out.resize(start + text.size());
        for (std::size_t i = 0; i < text.size(); ++i)
            out[start + i] = static_cast<char>(text[i]);
        return;
    }
    Encode(QStringView(text.data(), static_cast<qsizetype>(text.size())), Missing::FourByte, out);
}

std::string ToUtf8(std::string_view text)
{
    // Bytes that decode to no character come out as U+FFFD in the UTF-8.
    return ToUnicode(text).toStdString();
}

std::optional<std::string> FromUtf8(std::string_view utf8)
{
    // Stateless keeps each call independent of the one before. The result is empty when the UTF-8
    // is malformed or holds a character code page 936 lacks.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
    if (decoder.hasError())
        return std::nullopt;
    return FromUnicode(text);
}

std::string FromUtf8Lossy(std::string_view utf8)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
    return FromUnicodeLossy(text); // what is no character decodes to U+FFFD, which becomes "?"
}

std::string FromUtf16LeLossy(std::string_view bytes)
{
    // Units are read low byte first, and an odd last byte is dropped. Lone surrogates become "?"
    // like any other unit the code page lacks.
    QString text(static_cast<qsizetype>(bytes.size() / 2), Qt::Uninitialized);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text[static_cast<qsizetype>(i / 2)] = QChar(static_cast<char16_t>(At(bytes, i) | At(bytes, i + 1) << 8));
    return FromUnicodeLossy(text);
}

namespace {

// The text as the ANSI functions of Windows read it: "?" where a byte is no character.
QString ToUnicodeAsWindows(std::string_view text)
{
    // Every U+FFFD becomes "?", including one the text itself encoded.
    return ToUnicode(text).replace(QChar::ReplacementCharacter, u'?');
}

std::string Utf16LeBytes(const QString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()) * 2);
    // Each unit is written low byte first, the little-endian order of UTF-16LE.
    for (const QChar unit : text) {
        bytes += static_cast<char>(unit.unicode() & 0xFF);
        bytes += static_cast<char>(unit.unicode() >> 8);
    }
    return bytes;
}

} // namespace

std::string ToUtf16LeLossy(std::string_view text)
{
    return Utf16LeBytes(ToUnicodeAsWindows(text));
}

std::string ToUtf8Lossy(std::string_view text)
{
    return ToUnicodeAsWindows(text).toStdString();
}

// Checked in place, without decoding: it runs on every line and name of a registry file.
bool IsUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char byte = At(text, i);
        std::size_t length = 0;
        char32_t character = 0;
        if (byte < 0x80) {
            ++i;
            continue;
        }
        // Leads 0xC0 and 0xC1 are refused, since they could only start an overlong two-byte form;
        // 0xF5 and above would pass U+10FFFF.
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
            character = byte & 0x1F;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            character = byte & 0x0F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            character = byte & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = At(text, i + k);
            if ((next & 0xC0) != 0x80)
                return false;
            character = character << 6 | (next & 0x3F);
        }
        // Rejects overlong forms, surrogates and values past U+10FFFF. Example: E0 80 80 decodes
        // to 0, below 0x800, and ED A0 80 decodes to 0xD800, so both fail.
        const char32_t smallest = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
        if (character < smallest || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::optional<std::string> Utf16LeToUtf8(std::string_view bytes, std::size_t* faultAt)
{
    // faultAt, when given, receives the byte offset where decoding stopped: an odd last byte, a
    // low surrogate with no high one before it, or a high surrogate not followed by a low one.
    // Example: five bytes of plain units fail at 4.
    const auto fail = [&](std::size_t at) -> std::optional<std::string> {
        if (faultAt != nullptr)
            *faultAt = at;
        return std::nullopt;
    };
    const auto unitAt = [&](std::size_t at) { return static_cast<char16_t>(At(bytes, at) | At(bytes, at + 1) << 8); };
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size() / 2));
    for (std::size_t at = 0; at < bytes.size(); at += 2) {
        if (at + 1 >= bytes.size())
            return fail(at);
        const char16_t unit = unitAt(at);
        if (QChar::isLowSurrogate(unit))
            return fail(at);
        text += QChar(unit);
        if (!QChar::isHighSurrogate(unit))
            continue;
        // Needs four bytes from at, so a high surrogate in the last two bytes fails at its own
        // offset.
        if (at + 3 >= bytes.size() || !QChar::isLowSurrogate(unitAt(at + 2)))
            return fail(at);
        at += 2;
        text += QChar(unitAt(at));
    }
    return text.toStdString();
}

std::string Utf8ToUtf16Le(std::string_view utf8)
{
    // Malformed UTF-8 is taken as QString::fromUtf8 takes it, with replacement characters.
    return Utf16LeBytes(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

// For texts fixed in the program: a text that code page 936 cannot hold throws std::logic_error
// rather than giving an empty result.
std::string Literal(std::string_view utf8)
{
    auto text = FromUtf8(utf8);
    if (!text)
        throw std::logic_error("text outside code page 936: " + std::string(utf8));
    return *text;
}

} // namespace Cp936
