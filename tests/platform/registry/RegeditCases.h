/*
 * Import cases for registry files, each pairing a file's raw bytes with the lines expected after
 * import. AnsiLines turns a parsed RegFile's hive into those same lines, so a test can compare the
 * two lists for equality. RegeditCases builds most files from one header and the cases' key line,
 * and writes expected values through a helper so each line keeps the "path|name|type|hex" form.
 * Both sides are sorted, so neither the order in the file nor the order of the expectations
 * matters.
 */
#pragma once

#include "Cp936.h"
#include "RegFile.h"

#include <QByteArray>
#include <QByteArrayList>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// Registry files as people and programs leave them, each with what the registry editor imports from
// it into an empty registry, as Wine's regedit was seen to. The program reads its record file the same
// way; under Wine the Windows tests import each file with regedit itself and compare.
//
// What was imported is given as the keys and values below kCasesKey, as the ANSI registry functions
// see them: a line "path|" for each key and "path|name|type|hex data" for each value, sorted.

inline const std::string kCasesKey = "SOFTWARE\\Kiosk Cases";

// One import case: a label for the test row, the bytes of the file, and what the import should
// leave behind.
struct RegeditCase {
    const char* name;
    QByteArray file;
    // Lines in the form of AnsiLines; RegeditCases sorts them before returning.
    QByteArrayList imported;
};

// The keys and values below a key of a hive, in the form above.
inline QByteArrayList AnsiLines(const RegFile& file, const std::string& top)
{
    // Names are compared as ANSI bytes: a hive whose names are already Cp936 passes them through,
    // any other is converted lossily from Unicode.
    const auto ansi = [&](const std::string& name) {
        return file.format.Names() == NameEncoding::Cp936 ? name
                                                          : Cp936::FromUnicodeLossy(QString::fromStdString(name));
    };
    QByteArrayList lines;
    // The starting key is looked up by its name in the file's own encoding.
    const auto start = file.hive.FindPath(*AnsiView::Name(file.format, top));
    // A top key absent from the hive yields an empty list rather than an error.
    if (!start)
        return lines;
    // Every key's path begins with the root's path and one separator, and substr drops both, so
    // lines start at "SOFTWARE". A root path of 18 characters gives 19 here.
    const auto rootLength = file.hive.Path(Hive::kRoot).size() + 1;
    // The walk is depth first on an explicit stack; its order is irrelevant because the lines are
    // sorted at the end.
    std::vector<Hive::KeyId> pending{*start};
    while (!pending.empty()) {
        const auto key = pending.back();
        pending.pop_back();
        // Each key contributes a "path|" line even when it has no values, so empty keys are still
        // checked.
        const auto path = QByteArray::fromStdString(ansi(file.hive.Path(key)).substr(rootLength));
        lines << path + "|";
        for (const auto& value : file.hive.Values(key)) {
            // Values are converted to the type and bytes the ANSI registry functions would return;
            // the data goes out as lowercase hex, matching the expectations.
            const auto ansiValue = AnsiView::FromHive(file.format, value.value);
            lines << path + "|" + QByteArray::fromStdString(ansi(value.name)) + "|" +
                         QByteArray::number(ansiValue.type) + "|" + QByteArray::fromStdString(ansiValue.data).toHex();
        }
        pending.insert(pending.end(), file.hive.Subkeys(key).begin(), file.hive.Subkeys(key).end());
    }
    // Sorting makes the result depend only on content, so it can be compared with the sorted
    // expectations of a case.
    std::sort(lines.begin(), lines.end());
    return lines;
}

inline std::vector<RegeditCase> RegeditCases()
{
    // The header's blank line is included, so inKey files start their key at the third line.
    const QByteArray header = "REGEDIT4\r\n\r\n";
    const QByteArray key = "[HKEY_LOCAL_MACHINE\\" + QByteArray::fromStdString(kCasesKey) + "]\r\n";
    // Expected paths carry no root, matching what AnsiLines strips.
    const QByteArray top = QByteArray::fromStdString(kCasesKey);
    // A file whose lines, after the header and the cases' key, are these.
    const auto inKey = [&](const QByteArray& lines) { return header + key + lines; };
    // A value of the cases' key, or of a key below it.
    const auto value = [&](const QByteArray& name, std::uint32_t type, const QByteArray& hex,
                           const QByteArray& below = {}) {
        // For example, value("a", 1, "3100", "\\x") yields "SOFTWARE\Kiosk Cases\x|a|1|3100".
        return top + below + "|" + name + "|" + QByteArray::number(type) + "|" + hex;
    };
    // A key name of 255 bytes is imported, while one that starts with 256 is refused.
    const QByteArray k255(255, 'k');
    const QByteArray k256(256, 'k');
    // Value names at the limit and one past it: only v16383 appears among the expected lines.
    const QByteArray v16383(16383, 'v');
    const QByteArray v16384(16384, 'v');
    // A little-endian byte order mark, then the text converted to UTF-16; unlike the other files
    // it has no blank line after the header.
    QByteArray utf16Regedit4("\xFF\xFE", 2);
    utf16Regedit4 += QByteArray::fromStdString(Cp936::Utf8ToUtf16Le(
        "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\" + kCasesKey + "]\r\n\"u\"=\"\xE4\xB8\x80\"\r\n\"x\"=hex(2):41,00\r\n"));

    // Expected lines may be listed in any order; a key or value missing from a list means the
    // import must not create it.
    std::vector<RegeditCase> cases = {
        {"a comment after a value",
         inKey("\"a\"=\"x\" ; a comment\r\n\"b\"=dword:00000002;\r\n"),
         {top + "|", value("a", 1, "7800"), value("b", 4, "02000000")}},
        {"blank and comment lines inside a continuation",
         inKey("\"b\"=hex:01,02,\\\r\n\r\n  ; a comment\r\n  03\r\n"),
         {top + "|", value("b", 3, "010203")}},
        {"line ends of CR alone",
         "REGEDIT4\r" + key.chopped(2) + "\r\"f\"=\"6\"\r\"g\"=\"7\"\n\n",
         {top + "|", value("f", 1, "3600"), value("g", 1, "3700")}},
        {"a byte pair that is no character reads as a question mark",
         inKey("\"y\"=\"\x81\x30z\"\r\n\"w\"=\"\xD6\xD0\"\r\n\"x\"=\"\x81\"\r\n"),
         {top + "|", value("w", 1, "d6d000"), value("y", 1, "3f7a00")}},
        {"a blank after the bracket passes the line over, the open key stays open",
         inKey("[ HKEY_LOCAL_MACHINE\\" + top + "\\Spaced]\r\n\"v\"=\"7\"\r\n"),
         {top + "|", value("v", 1, "3700")}},
        {"a key line's last bracket ends the name, the rest is passed over",
         inKey("[HKEY_LOCAL_MACHINE\\" + top + "\\x] junk ; c\r\n\"a\"=\"1\"\r\n[HKEY_LOCAL_MACHINE\\" + top +
               "\\y]z]\r\n\"b\"=\"2\"\r\n"),
         {top + "|", top + "\\x|", value("a", 1, "3100", "\\x"), top + "\\y]z|", value("b", 1, "3200", "\\y]z")}},
        {"deletions of keys and values",
         inKey("\"v1\"=\"x\"\r\n\"v1\"=-\r\n\"v2\"=\"y\"\r\n\"v2\"=- junk\r\n[HKEY_LOCAL_MACHINE\\" + top +
               "\\Gone\\Below]\r\n\"c\"=\"3\"\r\n[-hkey_local_machine\\" + top.toLower() +
               "\\GONE] ; a comment\r\n[-nothing]\r\n"),
         {top + "|", value("v2", 1, "7900")}},
        {"escapes as the editor reads them",
         inKey("\"c\"=\"C:\\Data\"\r\n\"d\"=\"l1\\nl2\"\r\n\"f\"=\"t\\r\"\r\n\"q\"=\"a\\\"b\\\\\"\r\n"
               "\"n\\\"\\\\\"=\"1\"\r\n\"s1\"=\"open\\\"\r\n\"e\"=\"a\\0b\"\r\n"),
         {top + "|", value("c", 1, "433a4461746100"), value("d", 1, "6c310a6c3200"), value("f", 1, "740d00"),
          value("n\"\\", 1, "3100"), value("q", 1, "6122625c00")}},
        {"names over the registry's limits are refused with what they hold",
         inKey("[HKEY_LOCAL_MACHINE\\" + top + "\\" + k255 + "]\r\n\"a\"=\"1\"\r\n[HKEY_LOCAL_MACHINE\\" + top + "\\" +
               k256 + "X]\r\n\"b\"=\"2\"\r\n[HKEY_LOCAL_MACHINE\\" + top + "]\r\n\"" + v16383 + "\"=\"3\"\r\n\"" +
               v16384 + "\"=\"4\"\r\n"),
         {top + "|", value(v16383, 1, "3300"), top + "\\" + k255 + "|", value("a", 1, "3100", "\\" + k255)}},
        {"empty names between backslashes fall away, a leading one makes no key",
         header + "[HKEY_LOCAL_MACHINE\\" + top + "\\\\e\\\\f\\]\r\n\"d\"=\"4\"\r\n[HKEY_LOCAL_MACHINE\\\\" + top +
             "\\lead]\r\n\"a\"=\"1\"\r\n",
         {top + "|", top + "\\e|", top + "\\e\\f|", value("d", 1, "3400", "\\e\\f")}},
        {"values before any key and lines the editor does not know are passed over",
         header + "\"orphan\"=\"x\"\r\n" + key +
             "garbage\r\n# hash\r\n\"d3\"=DWORD:1\r\n\"d4\"=dword:123456789\r\n\"h1\"=hex:1,2, 3 ,4\r\n"
             "\"h8\"=HEX:01\r\n\"s5\"=str(2):\"abc\"\r\n\"s6\"=\"a\"junk\r\n\"h9\"=hex(100000000):01\r\n\"ok\"="
             "\"1\"\r\n",
         {top + "|", value("ok", 1, "3100")}},
        {"hexadecimal forms the editor reads",
         inKey("\"h2\"=hex:0x10,ff\r\n\"e\"=hex:+1,-0\r\n\"a\"=hex():01\r\n\"c\"=hex(-1):01\r\n\"d\"=dword:;x\r\n"
               "\"d2\"=dword: 2a ; c\r\n\"g\"=hex:01;c\r\n\"h\"=hex:01,\\ ;c\r\n02\r\n\"z\"=hex:\r\n"),
         {top + "|", value("a", 0, "01"), value("c", 0xFFFFFFFF, "01"), value("d", 4, "00000000"),
          value("d2", 4, "2a000000"), value("e", 3, "0100"), value("g", 3, "01"), value("h", 3, "0102"),
          value("h2", 3, "10ff"), value("z", 3, "")}},
        {"text in hexadecimal gets its terminating zero, and passes through Unicode",
         inKey("\"h4\"=hex(2):41,42\r\n\"h5\"=hex(7):41,00,42,00,00\r\n\"h6\"=hex(1):41,81\r\n\"h7\"=hex(1):81\r\n"
               "\"h8\"=hex(1):\r\n"),
         {top + "|", value("h4", 2, "414200"), value("h5", 7, "4100420000"), value("h6", 1, "413f00"),
          value("h7", 1, "3f00"), value("h8", 1, "")}},
        {"a continuation that is not hexadecimal ends the value, and is passed over with it",
         inKey("\"h10\"=hex:01,\\\r\n zz\r\n\"after\"=\"x\"\r\n\"h11\"=hex:01,\\   junk\r\n\"after2\"=\"y\"\r\n"),
         {top + "|", value("after", 1, "7800"), value("after2", 1, "7900")}},
        {"REGEDIT4 in UTF-16", utf16Regedit4, {top + "|", value("u", 1, "d2bb00"), value("x", 2, "4100")}},
        {"keys of other roots are none of the hive's",
         header + "[HKEY_CURRENT_USER\\" + top + "]\r\n\"v\"=\"1\"\r\n" + key + "\"w\"=\"2\"\r\n",
         {top + "|", value("w", 1, "3200")}},
        {"a deletion the editor cannot carry out ends the import there",
         inKey("\"a\"=\"1\"\r\n[-HKEY_LOCAL_MACHINE]\r\n\"b\"=\"2\"\r\n[HKEY_LOCAL_MACHINE\\" + top + "\\After]\r\n"),
         {top + "|", value("a", 1, "3100")}},
    };
    // Sorting here lets each list be compared directly with AnsiLines.
    for (auto& regeditCase : cases)
        std::sort(regeditCase.imported.begin(), regeditCase.imported.end());
    return cases;
}
