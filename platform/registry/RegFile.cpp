#include "RegFile.h"

#include "Cp936.h"

#include <algorithm>
#include <cstdio>

namespace {

using Header = RegFileFormat::Header;
using Encoding = RegFileFormat::Encoding;

constexpr std::string_view kRegedit4 = "REGEDIT4";
constexpr std::string_view kVersion5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kHexLineWidth = 76;

bool IsStringType(std::uint32_t type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The length of the character at a position of a line. In code page 936 a lead byte takes its trail
// byte with it (lines are checked first, so there is one); in UTF-8 no byte of a multi-byte character
// is ASCII, so bytes can be taken one by one.
std::size_t CharLength(const RegFileFormat& format, std::string_view line, std::size_t at)
{
    return format.encoding == Encoding::Cp936 && Cp936::IsLeadByte(static_cast<unsigned char>(line[at])) ? 2 : 1;
}

bool IsWellFormedText(const RegFileFormat& format, std::string_view text)
{
    return format.encoding == Encoding::Cp936 ? Cp936::IsWellFormed(text) : Cp936::IsUtf8(text);
}

// ---- reading ----

struct Line {
    std::string text;
    std::size_t number;
};

class LineParser {
public:
    LineParser(const RegFileFormat& format, const Line& line) : format_(format), line_(line.text), number_(line.number)
    {}

    [[noreturn]] void Fail(const std::string& what) const { throw RegFileError(number_, what); }

    bool AtEnd() const { return pos_ >= line_.size(); }
    char Peek() const { return AtEnd() ? '\0' : line_[pos_]; }
    bool Take(char c)
    {
        if (AtEnd() || line_[pos_] != c)
            return false;
        ++pos_;
        return true;
    }
    bool TakeWord(std::string_view word)
    {
        if (line_.substr(pos_, word.size()) != word)
            return false;
        pos_ += word.size();
        return true;
    }
    void SkipBlanks()
    {
        while (!AtEnd() && IsBlank(line_[pos_]))
            ++pos_;
    }
    void ExpectEnd()
    {
        SkipBlanks();
        if (!AtEnd())
            Fail("unexpected text after a value");
    }

    // A double-quoted text with \\ and \" escaped (and \n for a line break in a Version 5.00 file,
    // as exports write it); any other backslash stands for itself. The bytes of a double-byte
    // character are taken as they stand, so a second byte 0x5C is not an escape.
    std::string QuotedText()
    {
        if (!Take('"'))
            Fail("a quoted text was expected");
        std::string text;
        while (!AtEnd()) {
            const auto length = CharLength(format_, line_, pos_);
            const char c = line_[pos_];
            const char next = pos_ + 1 < line_.size() ? line_[pos_ + 1] : '\0';
            if (length == 1 && c == '"') {
                ++pos_;
                return text;
            }
            if (length == 1 && c == '\\' && (next == '\\' || next == '"')) {
                text += next;
                pos_ += 2;
            } else if (length == 1 && c == '\\' && next == 'n' && format_.header == Header::Version5) {
                text += '\n';
                pos_ += 2;
            } else {
                text.append(line_.substr(pos_, length));
                pos_ += length;
            }
        }
        Fail("a quoted text is not closed");
    }

    std::uint32_t HexNumber(std::size_t maxDigits)
    {
        std::uint32_t number = 0;
        std::size_t digits = 0;
        for (; digits < maxDigits && !AtEnd(); ++digits) {
            const char c = line_[pos_];
            const int value = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (value < 0)
                break;
            number = number * 16 + static_cast<std::uint32_t>(value);
            ++pos_;
        }
        if (digits == 0)
            Fail("a hexadecimal number was expected");
        return number;
    }

    std::string HexBytes()
    {
        std::string bytes;
        SkipBlanks();
        while (!AtEnd()) {
            bytes += static_cast<char>(HexNumber(2));
            SkipBlanks();
            if (!Take(','))
                break;
            SkipBlanks();
        }
        ExpectEnd();
        return bytes;
    }

    // The line's last character, when it is a single byte.
    char LastCharacter() const
    {
        char last = '\0';
        for (std::size_t at = 0; at < line_.size();) {
            const auto length = CharLength(format_, line_, at);
            last = length == 1 ? line_[at] : '\0';
            at += length;
        }
        return last;
    }

    // The position of the line's last "]" that is a character of its own.
    std::size_t LastClosingBracket() const
    {
        std::size_t found = std::string_view::npos;
        for (std::size_t at = 0; at < line_.size();) {
            const auto length = CharLength(format_, line_, at);
            if (length == 1 && line_[at] == ']')
                found = at;
            at += length;
        }
        return found;
    }

    std::string_view Rest() const { return line_.substr(pos_); }

private:
    const RegFileFormat& format_;
    std::string_view line_;
    std::size_t number_;
    std::size_t pos_ = 0;
};

// The file's text, without its byte-order mark, in the encoding of the hive's names (UTF-16 is read
// as UTF-8), with the encoding found.
std::string DecodeText(std::string_view bytes, Encoding& encoding)
{
    if (bytes.starts_with(kUtf16LeBom)) {
        encoding = Encoding::Utf16LeWithBom;
        const auto body = bytes.substr(kUtf16LeBom.size());
        std::size_t faultAt = 0;
        auto text = Cp936::Utf16LeToUtf8(body, &faultAt);
        if (!text) {
            std::size_t line = 1;
            for (std::size_t at = 0; at + 1 < faultAt; at += 2)
                line += body[at] == '\n' && body[at + 1] == '\0';
            throw RegFileError(line, "not UTF-16");
        }
        return std::move(*text);
    }
    if (bytes.starts_with(kUtf8Bom)) {
        encoding = Encoding::Utf8WithBom;
        return std::string(bytes.substr(kUtf8Bom.size()));
    }
    encoding = Encoding::Cp936; // or UTF-8, once the header says Version 5.00
    return std::string(bytes);
}

std::vector<Line> PhysicalLines(std::string_view text)
{
    std::vector<Line> lines;
    std::size_t start = 0;
    for (std::size_t number = 1; start <= text.size(); ++number) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        auto line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(Line{std::string(line), number});
        start = end + 1;
    }
    return lines;
}

std::string_view TrimmedLeft(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

std::string_view Trimmed(std::string_view text)
{
    text = TrimmedLeft(text);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Finds the header line and with it the format; the lines before it must be blank.
RegFileFormat ReadHeader(const std::vector<Line>& lines, Encoding encoding, std::size_t& next)
{
    for (next = 0; next < lines.size() && Trimmed(lines[next].text).empty(); ++next) {
    }
    const auto number = next < lines.size() ? lines[next].number : lines.back().number;
    const auto header = next < lines.size() ? Trimmed(lines[next].text) : std::string_view();
    ++next;
    RegFileFormat format;
    format.encoding = encoding;
    if (header == kRegedit4 && encoding != Encoding::Utf16LeWithBom)
        format.header = Header::Regedit4;
    else if (header == kVersion5)
        format.header = Header::Version5;
    else
        throw RegFileError(number, "not a registry file");
    if (format.header == Header::Version5 && encoding == Encoding::Cp936)
        format.encoding = Encoding::Utf8;
    return format;
}

std::string StringData(const RegFileFormat& format, const std::string& text)
{
    if (format.header == Header::Version5)
        return Cp936::Utf8ToUtf16Le(text) + std::string(2, '\0');
    return text + '\0';
}

RegistryValue ParseValueData(const RegFileFormat& format, LineParser& parser)
{
    if (parser.Peek() == '"') {
        auto text = parser.QuotedText();
        parser.ExpectEnd();
        return {REG_SZ, StringData(format, text)};
    }
    if (parser.TakeWord("dword:")) {
        const auto number = parser.HexNumber(8);
        parser.ExpectEnd();
        std::string data;
        for (int shift = 0; shift < 32; shift += 8)
            data += static_cast<char>((number >> shift) & 0xFF);
        return {REG_DWORD, data};
    }
    if (parser.TakeWord("hex:"))
        return {REG_BINARY, parser.HexBytes()};
    if (parser.TakeWord("hex(")) {
        const auto type = parser.HexNumber(8);
        if (!parser.TakeWord("):"))
            parser.Fail("malformed value type");
        return {type, parser.HexBytes()};
    }
    if (parser.Take('-'))
        parser.Fail("a value deletion");
    parser.Fail("unknown value data");
}

Hive::KeyId ParseSection(RegFile& file, const Line& line, const std::string& rootName)
{
    LineParser parser(file.format, line);
    const auto close = parser.LastClosingBracket();
    if (close == std::string_view::npos || !Trimmed(std::string_view(line.text).substr(close + 1)).empty())
        parser.Fail("malformed key line");
    const auto path = std::string_view(line.text).substr(1, close - 1);
    if (path.starts_with('-'))
        parser.Fail("a key deletion");
    if (!Cp936::EqualsIgnoringAsciiCase(path.substr(0, rootName.size()), rootName))
        parser.Fail("a key outside the hive");
    auto rest = path.substr(rootName.size());
    if (!rest.empty() && rest.front() != '\\')
        parser.Fail("a key outside the hive");
    if (!rest.empty())
        rest.remove_prefix(1);
    const auto key = file.hive.CreatePath(rest);
    if (!key)
        parser.Fail("malformed key name");
    return *key;
}

void ParseValue(RegFile& file, Hive::KeyId key, const Line& line)
{
    LineParser parser(file.format, line);
    const auto name = parser.Take('@') ? std::string() : parser.QuotedText();
    if (!file.hive.IsValueName(name))
        parser.Fail("malformed value name");
    parser.SkipBlanks();
    if (!parser.Take('='))
        parser.Fail("malformed value line");
    parser.SkipBlanks();
    file.hive.SetValue(key, name, ParseValueData(file.format, parser));
}

// ---- writing ----

std::string Quote(const RegFileFormat& format, std::string_view text)
{
    std::string quoted = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const auto length = CharLength(format, text, at);
        if (length == 1 && (text[at] == '\\' || text[at] == '"'))
            quoted += '\\';
        quoted.append(text.substr(at, length));
        at += length;
    }
    return quoted + '"';
}

// The text of REG_SZ data when a quoted text can carry it exactly: one terminating zero and no other,
// well-formed characters, no control character.
std::optional<std::string> QuotableText(const RegFileFormat& format, std::string_view data)
{
    std::optional<std::string> text;
    if (format.header == Header::Version5) {
        if (data.size() < 2 || data.size() % 2 != 0 || !data.ends_with(std::string_view("\0\0", 2)))
            return std::nullopt;
        text = Cp936::Utf16LeToUtf8(data.substr(0, data.size() - 2));
    } else if (!data.empty() && data.back() == '\0') {
        text = std::string(data.substr(0, data.size() - 1));
        if (!IsWellFormedText(format, *text))
            return std::nullopt;
    }
    if (!text || std::any_of(text->begin(), text->end(), Hive::IsControl))
        return std::nullopt;
    return text;
}

std::string HexList(std::string line, std::string_view bytes, std::string& out)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(bytes[i]));
        line += byte;
        if (i + 1 == bytes.size())
            break;
        line += ',';
        if (line.size() > kHexLineWidth) {
            out += line + "\\" + std::string(kLineEnd);
            line = "  ";
        }
    }
    return line;
}

void WriteValue(const RegFileFormat& format, const Hive::Value& value, std::string& out)
{
    std::string line = (value.name.empty() ? std::string("@") : Quote(format, value.name)) + "=";
    const std::string_view data = value.value.data;
    const auto type = value.value.type;
    if (type == REG_SZ) {
        if (const auto text = QuotableText(format, data)) {
            out += line + Quote(format, *text) + std::string(kLineEnd);
            return;
        }
    }
    if (type == REG_DWORD && data.size() == 4) {
        std::uint32_t number = 0;
        for (int i = 3; i >= 0; --i)
            number = (number << 8) | static_cast<unsigned char>(data[static_cast<std::size_t>(i)]);
        char text[16];
        std::snprintf(text, sizeof text, "dword:%08x", number);
        out += line + text + std::string(kLineEnd);
        return;
    }
    if (type == REG_BINARY) {
        line += "hex:";
    } else {
        char prefix[24];
        std::snprintf(prefix, sizeof prefix, "hex(%x):", type);
        line += prefix;
    }
    out += HexList(line, data, out) + std::string(kLineEnd);
}

std::string Encode(const RegFileFormat& format, const std::string& text)
{
    switch (format.encoding) {
    case Encoding::Utf8WithBom:
        return std::string(kUtf8Bom) + text;
    case Encoding::Utf16LeWithBom:
        return std::string(kUtf16LeBom) + Cp936::Utf8ToUtf16Le(text);
    case Encoding::Cp936:
    case Encoding::Utf8:
        break;
    }
    return text;
}

} // namespace

RegFile ParseRegFile(std::string_view bytes, const std::string& rootName)
{
    Encoding encoding{};
    const auto text = DecodeText(bytes, encoding);
    auto lines = PhysicalLines(text);
    std::size_t next = 0;
    const auto format = ReadHeader(lines, encoding, next);
    RegFile file{format, Hive(rootName, format.Names())};

    std::optional<Hive::KeyId> section;
    for (; next < lines.size(); ++next) {
        Line line = lines[next];
        if (!IsWellFormedText(file.format, line.text))
            throw RegFileError(line.number, file.format.encoding == Encoding::Cp936
                                                ? "a lead byte without its trail byte"
                                                : "not UTF-8");
        line.text = std::string(TrimmedLeft(line.text));
        if (line.text.empty() || line.text.front() == ';')
            continue;
        if (line.text.front() == '[') {
            section = ParseSection(file, line, rootName);
            continue;
        }
        // A hex list goes on over the following lines while a line ends in a backslash.
        while (LineParser(file.format, line).LastCharacter() == '\\' && next + 1 < lines.size()) {
            line.text.pop_back();
            const auto& following = lines[++next];
            if (!IsWellFormedText(file.format, following.text))
                throw RegFileError(following.number, "malformed text");
            line.text += TrimmedLeft(following.text);
        }
        if (!section)
            throw RegFileError(line.number, "a value outside a key");
        ParseValue(file, *section, line);
    }
    return file;
}

std::string WriteRegFile(const RegFile& file)
{
    const Hive& hive = file.hive;
    std::string text = std::string(file.format.header == Header::Version5 ? kVersion5 : kRegedit4) +
                       std::string(kLineEnd) + std::string(kLineEnd);
    std::vector<Hive::KeyId> pending{Hive::kRoot};
    while (!pending.empty()) {
        const auto key = pending.back();
        pending.pop_back();
        const auto& values = hive.Values(key);
        const auto& subkeys = hive.Subkeys(key);
        if (!values.empty() || (subkeys.empty() && key != Hive::kRoot)) {
            text.append("[").append(hive.Path(key)).append("]").append(kLineEnd);
            for (const auto& value : values)
                WriteValue(file.format, value, text);
            text += kLineEnd;
        }
        pending.insert(pending.end(), subkeys.rbegin(), subkeys.rend());
    }
    return Encode(file.format, text);
}

RegFile EmptyRegFile(const std::string& rootName)
{
    return RegFile{RegFileFormat{}, Hive(rootName, NameEncoding::Cp936)};
}

namespace AnsiView {

std::optional<std::string> Name(const RegFileFormat& format, std::string_view ansiName)
{
    if (format.Names() == NameEncoding::Cp936)
        return std::string(ansiName);
    if (!Cp936::IsWellFormed(ansiName))
        return std::nullopt;
    return Cp936::ToUtf8(ansiName);
}

RegistryValue FromHive(const RegFileFormat& format, const RegistryValue& value)
{
    if (!IsStringType(value.type) || format.encoding == Encoding::Cp936)
        return value;
    if (format.header == Header::Version5)
        return {value.type, Cp936::FromUtf16LeLossy(value.data)};
    return {value.type, Cp936::FromUtf8Lossy(value.data)};
}

RegistryValue ToHive(const RegFileFormat& format, const RegistryValue& value)
{
    if (!IsStringType(value.type) || format.encoding == Encoding::Cp936)
        return value;
    if (format.header == Header::Version5)
        return {value.type, Cp936::ToUtf16LeLossy(value.data)};
    return {value.type, Cp936::ToUtf8Lossy(value.data)};
}

} // namespace AnsiView
