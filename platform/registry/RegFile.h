#pragma once

#include "Hive.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The two export formats of the Windows registry editor:
//   REGEDIT4, in code page 936 (or in UTF-8 when the file starts with a UTF-8 byte-order mark);
//   "Windows Registry Editor Version 5.00", in UTF-16LE with a byte-order mark as Windows writes it,
//   or in UTF-8 with or without one, as people write it by hand.
// A hive read from a file keeps the file's own forms, so that saving it writes the same format and
// encoding, and nothing that other programs keep in it is altered: its names are code page 936 in a
// REGEDIT4 file without a byte-order mark and UTF-8 otherwise; the data of its string values (REG_SZ,
// REG_EXPAND_SZ, REG_MULTI_SZ) are UTF-16LE in a Unicode file (Version 5.00, or any file in UTF-16),
// as the registry keeps them, and in the file's own encoding in a REGEDIT4 file.
struct RegFileFormat {
    enum class Header { Regedit4, Version5 } header = Header::Regedit4;
    enum class Encoding { Cp936, Utf8, Utf8WithBom, Utf16LeWithBom } encoding = Encoding::Cp936;

    NameEncoding Names() const { return encoding == Encoding::Cp936 ? NameEncoding::Cp936 : NameEncoding::Utf8; }
    bool UnicodeData() const { return header == Header::Version5 || encoding == Encoding::Utf16LeWithBom; }
    friend bool operator==(const RegFileFormat&, const RegFileFormat&) = default;
};

// A registry file read as the registry editor imports it into an empty registry: the keys of one root
// with their values, after the file's deletions. What the editor passes over, or puts elsewhere, is
// kept as lines to be written back.
struct RegFile {
    RegFileFormat format;
    Hive hive;
    // Lines that stand where no key of the hive is open and set nothing: comments, values before any
    // key, keys the registry cannot have and what follows them, deletions in other roots.
    std::vector<std::string> unsectioned;
    // Keys of other roots with their values, and everything from a line at which the registry editor
    // stops to the end, in the file's order.
    std::vector<std::string> trailing;
};

// A file that does not follow the grammar, with the line where it stops following it.
class RegFileError : public std::runtime_error {
public:
    RegFileError(std::size_t line, const std::string& what) : std::runtime_error(what), line_(line) {}
    std::size_t Line() const { return line_; }

private:
    std::size_t line_;
};

// Reads a registry file as the registry editor imports it: the hive of the root key named rootName
// (for instance "HKEY_LOCAL_MACHINE"), with the file's deletions applied. Lines the editor passes over
// are kept, not refused; only a file it would not import at all (one without the header of either
// format on its first line), text that is not in the file's encoding and a zero character are
// damage, and throw RegFileError.
RegFile ParseRegFile(std::string_view bytes, const std::string& rootName);

// Writes the hive in its format, with CR LF line ends. A key gets a section of its own when it has
// values, other lines or no subkeys; the others are implied by their subkeys' sections, as an import
// creates them. A value read from a file and not changed since is written as the file had it. Whatever
// ParseRegFile accepts, this writes, and reading that back gives the same hive and lines.
std::string WriteRegFile(const RegFile& file);

// A new, empty file of the default format: REGEDIT4 in code page 936.
RegFile EmptyRegFile(const std::string& rootName);

// Names and string values as the ANSI registry functions see them: code page 936 bytes, with "?" for
// what code page 936 cannot hold, as Windows converts them.
namespace AnsiView {
// The name as the hive writes it; empty when code page 936 bytes are malformed.
std::optional<std::string> Name(const RegFileFormat& format, std::string_view ansiName);
RegistryValue FromHive(const RegFileFormat& format, const RegistryValue& value);
RegistryValue ToHive(const RegFileFormat& format, const RegistryValue& value);
} // namespace AnsiView
