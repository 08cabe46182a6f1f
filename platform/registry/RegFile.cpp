#include "RegFile.h"

#include "Cp936.h"

#include <algorithm>
#include <array>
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
// The roots a key line may name, as the registry editor knows them.
constexpr std::array<std::string_view, 6> kRoots = {"HKEY_LOCAL_MACHINE",  "HKEY_USERS",        "HKEY_CLASSES_ROOT",
                                                    "HKEY_CURRENT_CONFIG", "HKEY_CURRENT_USER", "HKEY_DYN_DATA"};

bool IsStringType(std::uint32_t type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int DigitValue(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// The length of the character at a position of a line. In code page 936 a lead byte takes the byte
// after it (lines are read as the registry editor reads them first, so that is its pair); in UTF-8 no
// byte of a multi-byte character is ASCII, so bytes can be taken one by one.
std::size_t CharLength(const RegFileFormat& format, std::string_view line, std::size_t at)
{
    return format.encoding == Encoding::Cp936 && Cp936::IsLeadByte(static_cast<unsigned char>(line[at])) &&
                   at + 1 < line.size()
               ? 2
               : 1;
}

std::size_t SkipBlanks(std::string_view text, std::size_t at)
{
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    return at;
}

// The rest of a line holds nothing, or only a comment.
bool EndsHere(std::string_view text, std::size_t at)
{
    at = SkipBlanks(text, at);
    return at == text.size() || text[at] == ';';
}

// ---- reading ----

struct Line {
    std::string_view raw; // as the file has it, without its line end
    std::size_t number;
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

// The lines as the registry editor splits them: at CR LF, at CR alone and at LF alone.
std::vector<Line> SplitLines(std::string_view text)
{
    std::vector<Line> lines;
    std::size_t start = 0;
    for (std::size_t number = 1; start < text.size(); ++number) {
        auto end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        lines.push_back(Line{text.substr(start, end - start), number});
        start = end + (text.substr(end, 2) == kLineEnd ? 2 : 1);
    }
    return lines;
}

// The header on the first line, with the format it gives.
RegFileFormat ReadHeader(const std::vector<Line>& lines, Encoding encoding)
{
    const auto header = lines.empty() ? std::string_view() : lines.front().raw.substr(SkipBlanks(lines.front().raw, 0));
    RegFileFormat format;
    format.encoding = encoding;
    if (header == kRegedit4)
        format.header = Header::Regedit4;
    else if (header == kVersion5)
        format.header = Header::Version5;
    else
        throw RegFileError(1, "not a registry file");
    if (format.header == Header::Version5 && encoding == Encoding::Cp936)
        format.encoding = Encoding::Utf8;
    return format;
}

// A root named at the start of a key path, with the path below it ("" for the root itself).
struct RootAndPath {
    std::size_t root;
    std::string_view below;
    bool hasBelow;
};

std::optional<RootAndPath> SplitRoot(std::string_view path)
{
    for (std::size_t root = 0; root < kRoots.size(); ++root) {
        const auto name = kRoots[root];
        if (path.size() >= name.size() && Cp936::EqualsIgnoringAsciiCase(path.substr(0, name.size()), name) &&
            (path.size() == name.size() || path[name.size()] == '\\')) {
            const bool hasBelow = path.size() > name.size();
            return RootAndPath{root, hasBelow ? path.substr(name.size() + 1) : std::string_view(), hasBelow};
        }
    }
    return std::nullopt;
}

// Where a value line's data leaves off: done, to be continued on the next line, or not valid.
enum class HexOutcome { Done, Continue, Invalid };

// Reads a number as the C library's strtoul reads one in base 16: blanks, a sign, "0x", digits.
// Gives the value (saturated above 32 bits) and where it ends; no digits give 0 ending at the start.
std::pair<std::uint64_t, std::size_t> ReadUnsigned(std::string_view text, std::size_t start)
{
    std::size_t at = start;
    while (at < text.size() && (IsBlank(text[at]) || text[at] == '\v' || text[at] == '\f'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    if (at + 2 < text.size() && text[at] == '0' && (text[at + 1] | 0x20) == 'x' && IsHexDigit(text[at + 2]))
        at += 2;
    std::uint64_t value = 0;
    const std::size_t digits = at;
    for (; at < text.size() && IsHexDigit(text[at]); ++at)
        value = std::min<std::uint64_t>(value * 16 + static_cast<std::uint64_t>(DigitValue(text[at])), 1ull << 32);
    if (at == digits)
        return {0, start};
    if (negative && value != 0)
        value = value >= (1ull << 32) ? value : (1ull << 32) - value;
    return {value, at};
}

class Reader {
public:
    Reader(RegFile& file, std::vector<Line> lines, const std::string& rootName)
        : file_(file), lines_(std::move(lines)),
          root_(static_cast<std::size_t>(std::find(kRoots.begin(), kRoots.end(), rootName) - kRoots.begin()))
    {}

    void Run()
    {
        for (index_ = 1; index_ < lines_.size(); ++index_) {
            if (stopped_) {
                Other(lines_[index_].raw);
                continue;
            }
            const auto text = Text(index_);
            const auto at = SkipBlanks(text, 0);
            if (at == text.size())
                continue; // a blank line
            if (text[at] == '[')
                KeyLine(text, at + 1);
            else if (text[at] == '@')
                ValueLine(text, {}, at + 1);
            else if (text[at] == '"')
                QuotedValueLine(text, at + 1);
            else
                Other(lines_[index_].raw); // a comment, or anything else the editor passes over
        }
    }

private:
    // Where the line being read stands: where no key is open, in a key of the hive, or in a key of
    // another root.
    enum class Place { Nowhere, Hive, OtherRoot };

    [[noreturn]] void Fail(const std::string& what) const { throw RegFileError(lines_[index_].number, what); }

    // A line as the registry editor reads it: code page 936 through Unicode, so that a byte that is no
    // character reads as "?"; the other encodings as they are.
    std::string_view Text(std::size_t index)
    {
        const auto raw = lines_[index].raw;
        if (raw.find('\0') != std::string_view::npos)
            throw RegFileError(lines_[index].number, "a zero character");
        if (file_.format.encoding != Encoding::Cp936) {
            if (!Cp936::IsUtf8(raw))
                throw RegFileError(lines_[index].number, "not UTF-8");
            return raw;
        }
        if (std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            return raw;
        converted_ = Cp936::ThroughUnicode(raw);
        return converted_;
    }

    void Other(std::string_view raw)
    {
        std::string line(raw);
        if (stopped_ || place_ == Place::OtherRoot)
            file_.trailing.push_back(std::move(line));
        else if (place_ == Place::Hive)
            file_.hive.AddOtherLine(key_, std::move(line));
        else
            file_.unsectioned.push_back(std::move(line));
    }

    // A key path below the hive's root as the registry makes it: empty names between backslashes and
    // one at the end fall away, a leading backslash or a name over the limit is refused.
    std::optional<std::string> KeyPath(std::string_view below) const
    {
        if (below.starts_with('\\'))
            return std::nullopt;
        std::string path;
        for (const auto& name : SplitKeyPath(below, file_.format.Names())) {
            if (name.empty())
                continue;
            if (!file_.hive.IsKeyName(name))
                return std::nullopt;
            path += (path.empty() ? "" : "\\") + name;
        }
        return path;
    }

    void KeyLine(std::string_view text, std::size_t start)
    {
        // A blank after the bracket or no closing bracket: the line is passed over and the key that
        // is open stays open.
        std::size_t close = std::string_view::npos;
        for (std::size_t at = start; at < text.size(); at += CharLength(file_.format, text, at)) {
            if (text[at] == ']')
                close = at;
        }
        if (start == text.size() || IsBlank(text[start]) || close == std::string_view::npos)
            return Other(lines_[index_].raw);
        const auto path = text.substr(start, close - start);
        if (path.starts_with('-'))
            return DeletionLine(path.substr(1));
        const auto root = SplitRoot(path);
        place_ = !root ? Place::Nowhere : root->root == root_ ? Place::Hive : Place::OtherRoot;
        if (place_ == Place::Hive) {
            const auto keyPath = KeyPath(root->below);
            const auto key = keyPath ? file_.hive.CreatePath(*keyPath) : std::nullopt;
            if (key) {
                key_ = *key;
                return;
            }
            place_ = Place::Nowhere; // a key the registry cannot have
        }
        Other(lines_[index_].raw);
    }

    void DeletionLine(std::string_view path)
    {
        place_ = Place::Nowhere; // whatever it names, a deletion line closes the open key
        if (path.empty() || (path.front() != 'H' && path.front() != 'h'))
            return Other(lines_[index_].raw);
        const auto root = SplitRoot(path);
        if (!root || root->below.empty()) {
            // The registry editor stops here, with an error: nothing after this line is imported.
            stopped_ = true;
            return Other(lines_[index_].raw);
        }
        if (root->root != root_) {
            file_.trailing.emplace_back(lines_[index_].raw);
            return;
        }
        const auto keyPath = KeyPath(root->below);
        const auto key = keyPath && !keyPath->empty() ? file_.hive.FindPath(*keyPath) : std::nullopt;
        if (key) {
            auto lines = file_.hive.DeleteKey(*key);
            std::move(lines.begin(), lines.end(), std::back_inserter(file_.unsectioned));
        }
    }

    // A quoted text from a position just after its opening quote, as the registry editor reads
    // escapes: \n, \r, \\ and \" stand for what they name, a backslash before any other character
    // stands for nothing, and \0, a backslash at the end or a missing closing quote make it invalid.
    // The text, and where reading goes on after the closing quote.
    std::optional<std::pair<std::string, std::size_t>> Unescape(std::string_view text, std::size_t at) const
    {
        std::string unescaped;
        while (at < text.size()) {
            const char c = text[at];
            if (c == '"')
                return std::make_pair(std::move(unescaped), at + 1);
            if (c == '\\') {
                if (++at == text.size() || text[at] == '0')
                    return std::nullopt;
                const char escaped = text[at];
                if (escaped == 'n' || escaped == 'r') {
                    unescaped += escaped == 'n' ? '\n' : '\r';
                    ++at;
                    continue;
                }
            }
            const auto length = CharLength(file_.format, text, at);
            unescaped.append(text.substr(at, length));
            at += length;
        }
        return std::nullopt;
    }

    void QuotedValueLine(std::string_view text, std::size_t start)
    {
        auto name = Unescape(text, start);
        if (!name)
            return Other(lines_[index_].raw);
        ValueLine(text, std::move(name->first), name->second);
    }

    // What follows a value's name: "=" and its data, or "=-" to delete it.
    void ValueLine(std::string_view text, std::string name, std::size_t at)
    {
        at = SkipBlanks(text, at);
        if (at == text.size() || text[at] != '=')
            return Other(lines_[index_].raw);
        at = SkipBlanks(text, at + 1);
        auto end = text.size();
        while (end > at && IsBlank(text[end - 1]))
            --end;
        const auto data = text.substr(at, end - at);
        if (data.starts_with('-')) {
            if (place_ != Place::Hive || !EndsHere(data, 1))
                return Other(lines_[index_].raw);
            file_.hive.DeleteValue(key_, name);
            return;
        }
        if (data.starts_with('"'))
            return StringValue(name, data);
        if (data.starts_with("dword:"))
            return DwordValue(name, data.substr(6));
        if (data.starts_with("hex:"))
            return HexValue(name, REG_BINARY, data.substr(4));
        if (data.starts_with("hex(")) {
            const auto rest = data.substr(4);
            const auto [type, after] = ReadUnsigned(rest, 0);
            if (!rest.empty() && (rest.size() < 2 || (rest[1] | 0x20) != 'x') && rest.substr(after, 2) == "):" &&
                type < (1ull << 32))
                return HexValue(name, static_cast<std::uint32_t>(type), rest.substr(after + 2));
        }
        Other(lines_[index_].raw); // a data type the editor does not know
    }

    void StringValue(const std::string& name, std::string_view data)
    {
        const auto text = Unescape(data, 1);
        if (!text || !EndsHere(data, text->second))
            return Other(lines_[index_].raw);
        SetValue(name, {REG_SZ, StringData(text->first)}, index_);
    }

    void DwordValue(const std::string& name, std::string_view data)
    {
        const auto start = SkipBlanks(data, 0);
        auto at = start;
        while (at < data.size() && IsHexDigit(data[at]))
            ++at;
        if (start == data.size() || at - start > 8 || !EndsHere(data, at))
            return Other(lines_[index_].raw);
        std::uint32_t number = 0;
        for (auto digit = start; digit < at; ++digit)
            number = number * 16 + static_cast<std::uint32_t>(DigitValue(data[digit]));
        std::string bytes;
        for (int shift = 0; shift < 32; shift += 8)
            bytes += static_cast<char>((number >> shift) & 0xFF);
        SetValue(name, {REG_DWORD, bytes}, index_);
    }

    // Bytes in hexadecimal separated by commas, read on to the next line after a backslash.
    static HexOutcome HexList(std::string_view text, std::string& bytes)
    {
        for (std::size_t at = 0; at < text.size();) {
            const auto [value, end] = ReadUnsigned(text, at);
            if (end == at) {
                const auto next = SkipBlanks(text, at);
                if (next < text.size() && text[next] == '\\')
                    return EndsHere(text, next + 1) ? HexOutcome::Continue : HexOutcome::Invalid;
                return next < text.size() && text[next] == ';' ? HexOutcome::Done : HexOutcome::Invalid;
            }
            if (value > 0xFF)
                return HexOutcome::Invalid;
            bytes += static_cast<char>(value);
            if (end < text.size() && text[end] != ',')
                return EndsHere(text, end) ? HexOutcome::Done : HexOutcome::Invalid;
            at = end + 1;
        }
        return HexOutcome::Done;
    }

    void HexValue(const std::string& name, std::uint32_t type, std::string_view data)
    {
        const auto first = index_;
        std::string bytes;
        auto outcome = HexList(data, bytes);
        // Blank lines and comments may stand between a backslash and the line that goes on; a line
        // that does not start with a digit ends the value as invalid and is passed over with it. The
        // end of the file ends the value as it is.
        bool endedByTheFile = false;
        while (outcome == HexOutcome::Continue) {
            if (index_ + 1 == lines_.size()) {
                endedByTheFile = true;
                break;
            }
            const auto text = Text(++index_);
            const auto at = SkipBlanks(text, 0);
            if (at == text.size() || text[at] == ';')
                continue;
            outcome = IsHexDigit(text[at]) ? HexList(text.substr(at), bytes) : HexOutcome::Invalid;
        }
        if (outcome == HexOutcome::Invalid) {
            for (auto line = first; line <= index_; ++line)
                Other(lines_[line].raw);
            return;
        }
        if (IsStringType(type) && !bytes.empty())
            bytes = HexStringData(std::move(bytes));
        // Lines that wait for more at the end of the file would take what a save writes after them:
        // such a value is written anew, and such lines that set nothing are not kept, except at the
        // end of the lines of other roots, which stay at the end of the file.
        const auto kept = endedByTheFile ? Kept::OnlyAtTheEnd : Kept::Always;
        SetValue(name, {type, std::move(bytes)}, first, kept);
    }

    // The data of a string value given in hexadecimal, as the registry editor stores it: with a
    // terminating zero where it has none, and in a code page 936 file through Unicode.
    std::string HexStringData(std::string bytes) const
    {
        if (file_.format.UnicodeData()) {
            if (bytes.size() >= 2 && (bytes[bytes.size() - 2] != '\0' || bytes.back() != '\0'))
                bytes.append(2, '\0');
            return bytes;
        }
        if (bytes.back() != '\0')
            bytes += '\0';
        return file_.format.encoding == Encoding::Cp936 ? Cp936::ThroughUnicode(bytes) : bytes;
    }

    std::string StringData(const std::string& text) const
    {
        if (file_.format.UnicodeData())
            return Cp936::Utf8ToUtf16Le(text) + std::string(2, '\0');
        return text + '\0';
    }

    // Whether a value's lines can be written back as they stand.
    enum class Kept { Always, OnlyAtTheEnd };

    // Sets a value read from the lines from the first one to the current one; where no key of the
    // hive is open, or the name is over the registry's limit, they are lines the editor passes over.
    void SetValue(const std::string& name, RegistryValue value, std::size_t first, Kept kept = Kept::Always)
    {
        std::string source;
        for (auto line = first; kept == Kept::Always && line <= index_; ++line)
            source.append(line == first ? "" : kLineEnd).append(lines_[line].raw);
        if (place_ == Place::Hive && file_.hive.SetValue(key_, name, std::move(value), nullptr, source))
            return;
        for (auto line = first; (kept == Kept::Always || place_ == Place::OtherRoot) && line <= index_; ++line)
            Other(lines_[line].raw);
    }

    RegFile& file_;
    std::vector<Line> lines_;
    std::size_t root_;
    std::size_t index_ = 0;
    std::string converted_;
    Place place_ = Place::Nowhere;
    Hive::KeyId key_ = Hive::kRoot;
    bool stopped_ = false;
};

// ---- writing ----

std::string Quote(const RegFileFormat& format, std::string_view text)
{
    std::string quoted = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const auto length = CharLength(format, text, at);
        const char c = text[at];
        if (length == 1 && (c == '\\' || c == '"'))
            quoted += '\\';
        if (length == 1 && (c == '\r' || c == '\n'))
            quoted.append(c == '\r' ? "\\r" : "\\n");
        else
            quoted.append(text.substr(at, length));
        at += length;
    }
    return quoted + '"';
}

// The text of REG_SZ data when a quoted text can carry it exactly: one terminating zero and no other,
// characters that read back as themselves, no control character.
std::optional<std::string> QuotableText(const RegFileFormat& format, std::string_view data)
{
    std::optional<std::string> text;
    if (format.UnicodeData()) {
        if (data.size() < 2 || data.size() % 2 != 0 || !data.ends_with(std::string_view("\0\0", 2)))
            return std::nullopt;
        text = Cp936::Utf16LeToUtf8(data.substr(0, data.size() - 2));
    } else if (!data.empty() && data.back() == '\0') {
        text = std::string(data.substr(0, data.size() - 1));
        const bool readsBack =
            format.encoding == Encoding::Cp936 ? Cp936::ThroughUnicode(*text) == *text : Cp936::IsUtf8(*text);
        if (!readsBack)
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
    if (!value.source.empty()) {
        out.append(value.source).append(kLineEnd);
        return;
    }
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

void WriteLines(const std::vector<std::string>& lines, std::string& out)
{
    for (const auto& line : lines)
        out.append(line).append(kLineEnd);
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
    auto lines = SplitLines(text);
    const auto format = ReadHeader(lines, encoding);
    RegFile file{format, Hive(rootName, format.Names()), {}, {}};
    Reader(file, std::move(lines), rootName).Run();
    return file;
}

std::string WriteRegFile(const RegFile& file)
{
    const Hive& hive = file.hive;
    std::string text = std::string(file.format.header == Header::Version5 ? kVersion5 : kRegedit4) +
                       std::string(kLineEnd) + std::string(kLineEnd);
    if (!file.unsectioned.empty()) {
        WriteLines(file.unsectioned, text);
        text += kLineEnd;
    }
    std::vector<Hive::KeyId> pending{Hive::kRoot};
    while (!pending.empty()) {
        const auto key = pending.back();
        pending.pop_back();
        const auto& values = hive.Values(key);
        const auto& subkeys = hive.Subkeys(key);
        if (!values.empty() || !hive.OtherLines(key).empty() || (subkeys.empty() && key != Hive::kRoot)) {
            text.append("[").append(hive.Path(key)).append("]").append(kLineEnd);
            for (const auto& value : values)
                WriteValue(file.format, value, text);
            WriteLines(hive.OtherLines(key), text);
            text += kLineEnd;
        }
        pending.insert(pending.end(), subkeys.rbegin(), subkeys.rend());
    }
    WriteLines(file.trailing, text);
    return Encode(file.format, text);
}

RegFile EmptyRegFile(const std::string& rootName)
{
    return RegFile{RegFileFormat{}, Hive(rootName, NameEncoding::Cp936), {}, {}};
}

namespace AnsiView {

std::optional<std::string> Name(const RegFileFormat& format, std::string_view ansiName)
{
    const auto name = Cp936::ThroughUnicode(ansiName);
    if (format.Names() == NameEncoding::Cp936)
        return name;
    return Cp936::ToUtf8(name);
}

RegistryValue FromHive(const RegFileFormat& format, const RegistryValue& value)
{
    if (!IsStringType(value.type) || format.encoding == Encoding::Cp936)
        return value;
    if (format.UnicodeData())
        return {value.type, Cp936::FromUtf16LeLossy(value.data)};
    return {value.type, Cp936::FromUtf8Lossy(value.data)};
}

RegistryValue ToHive(const RegFileFormat& format, const RegistryValue& value)
{
    if (!IsStringType(value.type))
        return value;
    if (format.UnicodeData())
        return {value.type, Cp936::ToUtf16LeLossy(value.data)};
    if (format.encoding == Encoding::Cp936)
        return {value.type, Cp936::ThroughUnicode(value.data)};
    return {value.type, Cp936::ToUtf8Lossy(value.data)};
}

} // namespace AnsiView
