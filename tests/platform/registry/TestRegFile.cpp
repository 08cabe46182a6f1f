/*
 * Tests the .reg reader and writer built on Hive. ParseRegFile turns bytes into a RegFile holding
 * the hive, the detected format and the lines kept outside sections; WriteRegFile writes it back;
 * and AnsiView converts names and values between the file's encoding and what ANSI registry calls
 * see. Describe flattens a hive into "path|name|type|hex" lines, with names converted to UTF-8, so
 * one string comparison checks a tree. Cases cover both headers and several encodings, rejection
 * with a line number, round trips that keep passed-over lines and unchanged values, name limits,
 * and very long or deep input.
 */
#include "AccessorCases.h"
#include "Cp936.h"
#include "RegFile.h"
#include "RegeditCases.h"

#include <QFile>
#include <QTest>

namespace {

// The root that every parse and every empty file here is built against. Describe strips it, plus
// one backslash, from each full path.
const std::string kRoot = "HKEY_LOCAL_MACHINE";

// One line per value, "path|name|type|hex data" (a key without values: "path|"), depth first, the
// names as UTF-8 whatever the hive keeps them in.
QByteArray Describe(const Hive& hive)
{
    const auto utf8 = [&](const std::string& name) {
        // Names are converted only when the hive keeps them in code page 936; any other name
        // encoding is passed through as it is.
        return QByteArray::fromStdString(hive.Names() == NameEncoding::Cp936 ? Cp936::ToUtf8(name) : name);
    };
    QByteArrayList lines;
    // An explicit stack replaces recursion, so very deep hives can be described. Subkeys are
    // pushed in reverse so the first one is popped first, keeping depth-first stored order.
    std::vector<Hive::KeyId> pending{Hive::kRoot};
    while (!pending.empty()) {
        const auto key = pending.back();
        pending.pop_back();
        // Path returns the full path starting at the root name, and mid drops that prefix:
        // "HKEY_LOCAL_MACHINE\K" becomes "K". The root itself gets an empty path.
        QByteArray path = key == Hive::kRoot ? QByteArray() : utf8(hive.Path(key)).mid(int(kRoot.size()) + 1);
        // The root is left out of the empty-key rule, so an empty hive describes as an empty
        // string.
        if (hive.Values(key).empty() && hive.Subkeys(key).empty() && key != Hive::kRoot)
            lines << path + "|";
        for (const auto& value : hive.Values(key))
            lines << path + "|" + utf8(value.name) + "|" + QByteArray::number(value.value.type) + "|" +
                         QByteArray::fromStdString(value.value.data).toHex();
        const auto& subkeys = hive.Subkeys(key);
        pending.insert(pending.end(), subkeys.rbegin(), subkeys.rend());
    }
    return lines.join('\n');
}

RegFile Parse(const QByteArray& bytes)
{
    return ParseRegFile(bytes.toStdString(), kRoot);
}

RegFile NewFile()
{
    return EmptyRegFile(kRoot);
}

} // namespace

// Registering the enums lets them be used as QTest column types in realFiles_data.
Q_DECLARE_METATYPE(RegFileFormat::Header)
Q_DECLARE_METATYPE(RegFileFormat::Encoding)

class TestRegFile : public QObject {
    Q_OBJECT

private slots:
    void parses_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("tree");
        QTest::newRow("string, dword, binary, expand, default")
            << QByteArray("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n\"S\"=\"x\\\\y\\\"z\"\n\"D\"=dword:"
                          "0000002a\n\"B\"=hex:01,ff\n\"E\"=hex(2):25,00\n@=\"default\"\n")
            << QByteArray("SOFTWARE\\A|S|1|785c79227a00\nSOFTWARE\\A|D|4|2a000000\nSOFTWARE\\A|B|3|01ff\n"
                          "SOFTWARE\\A|E|2|2500\nSOFTWARE\\A||1|64656661756c7400");
        QTest::newRow("CRLF line ends read the same")
            << QByteArray("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\K]\r\n\"S\"=\"v\"\r\n\r\n") << QByteArray("K|S|1|7600");
        QTest::newRow("hex list continued after a backslash")
            << QByteArray("REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\K]\r\n\"B\"=hex:01,02,\\\r\n  03,04\r\n")
            << QByteArray("K|B|3|01020304");
        // Leading spaces are skipped before the header, section lines, comments and values alike.
        QTest::newRow("comments, indented and blank lines")
            << QByteArray("  REGEDIT4\n; a comment\n  [HKEY_LOCAL_MACHINE\\K]\n\n  ; another\n  \"S\"=\"v\"\n")
            << QByteArray("K|S|1|7600");
        QTest::newRow("sections match keys without regard to case, first spelling kept")
            << QByteArray("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Soft\\Key]\n\"a\"=\"1\"\n[hkey_local_machine\\SOFT\\key]\n"
                          "\"A\"=\"2\"\n\"b\"=\"3\"\n")
            << QByteArray("Soft\\Key|a|1|3200\nSoft\\Key|b|1|3300");
        // Expected names are UTF-8 because Describe converts code page 936 names. The value data
        // is still the file's own bytes, 815c00.
        QTest::newRow("second byte 0x5C is no separator or escape")
            << QByteArray("REGEDIT4\n[HKEY_LOCAL_MACHINE\\\x81\x5C\\K]\n\"\x81\x5C\"=\"\x81\x5C\"\n")
            << QByteArray("\xE4\xB9\x97\\K|\xE4\xB9\x97|1|815c00");
        // The two names stay distinct after conversion, so case folding has not merged them.
        QTest::newRow("double-byte second bytes differing in case are different names")
            << QByteArray("REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"\x81\x41\"=\"1\"\n\"\x81\x61\"=\"2\"\n")
            << QByteArray("K|\xE4\xB8\x84|1|3100\nK|\xE4\xB9\xA4|1|3200");
        // A ']' that is followed by more of the name does not end the section, so the key is
        // "a]b"; the space after the last ']' is ignored.
        QTest::newRow("a closing bracket inside a key name")
            << QByteArray("REGEDIT4\n[HKEY_LOCAL_MACHINE\\a]b] \n\"v\"=\"1\"\n") << QByteArray("a]b|v|1|3100");
        // Without a byte-order mark, a Version 5.00 file is read as UTF-8 and its quoted strings
        // are stored as UTF-16LE with a two-byte terminating zero. "a\nb" gives 61 00 0a 00 62 00
        // 00 00, which shows \n is read as an escape here.
        QTest::newRow("Version 5.00 without a byte-order mark is UTF-8, strings UTF-16")
            << QByteArray("Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\\xE5\x9B\xBE]\n"
                          "\"n\"=\"\xE4\xB8\x80\"\n\"nl\"=\"a\\nb\"\n")
            << QByteArray("\xE5\x9B\xBE|n|1|004e0000\n\xE5\x9B\xBE|nl|1|61000a0062000000");
        // With a UTF-8 byte-order mark, a REGEDIT4 file's strings stay UTF-8 bytes followed by a
        // single zero.
        QTest::newRow("a UTF-8 byte-order mark makes REGEDIT4 UTF-8")
            << QByteArray("\xEF\xBB\xBFREGEDIT4\n[HKEY_LOCAL_MACHINE\\\xE5\x9B\xBE]\n\"n\"=\"\xE4\xB8\x80\"\n")
            << QByteArray("\xE5\x9B\xBE|n|1|e4b88000");
        // A section naming only the root puts its values on the root (empty path), and a section
        // with no values still creates its key, shown as "E|".
        QTest::newRow("keys with values at the root and empty keys")
            << QByteArray("REGEDIT4\n[HKEY_LOCAL_MACHINE]\n\"r\"=\"\"\n[HKEY_LOCAL_MACHINE\\E]\n")
            << QByteArray("|r|1|00\nE|");
    }
    void parses()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, tree);
        QCOMPARE(Describe(Parse(text).hive), tree);
    }

    void readsAsTheRegistryEditorImports_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArrayList>("imported");
        // Each case supplies a file and the lines the registry editor leaves after importing it.
        for (const auto& regeditCase : RegeditCases())
            QTest::newRow(regeditCase.name) << regeditCase.file << regeditCase.imported;
    }
    void readsAsTheRegistryEditorImports()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArrayList, imported);
        const auto parsed = Parse(file);
        // AnsiLines renders the parsed file below kCasesKey in the same form the registry gives,
        // so the reader must agree with the editor line for line.
        QCOMPARE(AnsiLines(parsed, kCasesKey), imported);
        // What the editor passed over is written back, and reads back as it did.
        const auto again = ParseRegFile(WriteRegFile(parsed), kRoot);
        QCOMPARE(AnsiLines(again, kCasesKey), imported);
        // Besides the hive, the lines outside any section and the trailing text must survive a
        // write and a second read.
        QVERIFY(again.hive == parsed.hive);
        QCOMPARE(again.unsectioned, parsed.unsectioned);
        QCOMPARE(again.trailing, parsed.trailing);
    }

    // A file the registry editor would not import at all, or text it could not read, is reported
    // with its line.
    void rejects_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("line");
        QTest::newRow("empty file") << QByteArray() << 1;
        QTest::newRow("not a registry file") << QByteArray("[HKEY_LOCAL_MACHINE\\K]\n") << 1;
        QTest::newRow("the header on the second line") << QByteArray("\nREGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n") << 1;
        QTest::newRow("text after the header") << QByteArray("REGEDIT4 \n[HKEY_LOCAL_MACHINE\\K]\n") << 1;
        QTest::newRow("a zero character") << QByteArray("REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"a\"=\"\0\"\n", 40) << 3;
        QTest::newRow("Version 5.00 in malformed UTF-8")
            << QByteArray("Windows Registry Editor Version 5.00\n\n\n[HKEY_LOCAL_MACHINE\\\xCD\xBC\xCA\xE9]\n") << 4;
        QTest::newRow("UTF-16 with a lone surrogate")
            << QByteArray("\xFF\xFE", 2) +
                   QByteArray::fromStdString(Cp936::Utf8ToUtf16Le(
                       "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\K]\r\n")) +
                   QByteArray("\x00\xD8", 2)
            << 4;
    }
    void rejects()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, line);
        // If Parse returns, QFAIL ends the case; only RegFileError is caught, and its line is
        // checked.
        try {
            Parse(text);
            QFAIL("the file was accepted");
        } catch (const RegFileError& error) {
            QCOMPARE(int(error.Line()), line);
        }
    }

    // The files as the registry editor and people leave them: each is read whole, keeps its format,
    // and is written back as it came, other programs' keys included.
    void realFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<RegFileFormat::Header>("header");
        QTest::addColumn<RegFileFormat::Encoding>("encoding");
        using H = RegFileFormat::Header;
        using E = RegFileFormat::Encoding;
        // Each sample must be recognised with the listed header and encoding, which the writer
        // must then keep.
        QTest::newRow("Version 5.00 export, UTF-16LE") << "v5-utf16le-export.reg" << H::Version5 << E::Utf16LeWithBom;
        QTest::newRow("Version 5.00 by hand, UTF-8") << "v5-utf8.reg" << H::Version5 << E::Utf8;
        QTest::newRow("Version 5.00 by hand, UTF-8 with a mark") << "v5-utf8-bom.reg" << H::Version5 << E::Utf8WithBom;
        QTest::newRow("REGEDIT4, code page 936") << "regedit4-cp936.reg" << H::Regedit4 << E::Cp936;
        QTest::newRow("REGEDIT4, UTF-8 with a mark") << "regedit4-utf8-bom.reg" << H::Regedit4 << E::Utf8WithBom;
    }
    void realFiles()
    {
        QFETCH(QString, file);
        QFETCH(RegFileFormat::Header, header);
        QFETCH(RegFileFormat::Encoding, encoding);
        const QByteArray bytes = SampleFile(file);
        // An empty result means the sample could not be read, which would make the later checks
        // meaningless.
        QVERIFY(!bytes.isEmpty());
        const auto parsed = Parse(bytes);
        QVERIFY(parsed.format.header == header);
        QVERIFY(parsed.format.encoding == encoding);

        // The record, as the ANSI registry functions give it.
        const auto lib = AnsiView::Name(parsed.format, "SOFTWARE\\Torvanel\\Lib");
        QVERIFY(lib.has_value());
        const auto key = parsed.hive.FindPath(*lib);
        QVERIFY(key.has_value());
        // Looks a value up by its code page 936 name and returns it as ANSI calls would see it.
        const auto ansi = [&](const char* name) {
            return AnsiView::FromHive(parsed.format,
                                      *parsed.hive.FindValue(*key, *AnsiView::Name(parsed.format, name)));
        };
        // Whatever the file's encoding, the ANSI view gives code page 936 text with a single
        // terminating zero.
        QCOMPARE(ansi("ODBCNAME").data, Cp936::Literal("图书馆") + '\0');
        QCOMPARE(ansi("USERNAME").data, std::string("37073403") + '\0');
        QCOMPARE(ansi("PASSWORD").type, std::uint32_t{REG_SZ});

        // Written back: the same hive, in the same format and encoding.
        const auto written = WriteRegFile(parsed);
        const auto again = ParseRegFile(written, kRoot);
        QVERIFY(again.format == parsed.format);
        QVERIFY(again.hive == parsed.hive);
        // Comparing the first three bytes checks that the byte-order mark, or its absence, is
        // written as the file had it.
        QCOMPARE(QByteArray::fromStdString(written).left(3), bytes.left(3));
    }

    // What code page 936 lacks reads as "?" through the ANSI view, and stays whole in the file.
    void unicodeTextOutsideTheCodePage()
    {
        auto file = Parse(SampleFile("v5-utf16le-export.reg"));
        const auto key =
            *file.hive.FindPath(*AnsiView::Name(file.format, "SOFTWARE\\Other Maker\\" + Cp936::Literal("阅览室")));
        const auto* quoted = file.hive.FindValue(key, "Quoted");
        // Each character code page 936 cannot hold comes out as '?' in the ANSI view, three of
        // them here.
        QCOMPARE(AnsiView::FromHive(file.format, *quoted).data, std::string("C:\\dir\\a \"q\" ???") + '\0');
        // The written file still holds those characters' UTF-16LE bytes, so reading through the
        // view loses nothing from the file.
        QVERIFY(QByteArray::fromStdString(WriteRegFile(file)).contains(QByteArray("\x5c\xd5\x6d\xad\xb4\xc5", 6)));
        // A value written through the ANSI view is stored as UTF-16.
        file.hive.SetValue(key, "New", AnsiView::ToHive(file.format, {REG_SZ, Cp936::Literal("一楼") + '\0'}));
        QCOMPARE(file.hive.FindValue(key, "New")->data, std::string("\x00\x4e\x7c\x69\x00\x00", 6));
    }

    // How a value the program stores is written, and what reading it back gives: the same bytes, save
    // where the registry editor reads text in hexadecimal otherwise (it ends it with a zero, and takes a
    // byte pair that is no character for a question mark).
    void valuesAreWrittenAsTheEditorReadsThem_data()
    {
        QTest::addColumn<uint>("type");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QByteArray>("readBack");
        // Builds the bytes from a literal, taking an explicit size when they hold zeros or must
        // include the terminating one.
        const auto same = [](const char* text, int size = -1) {
            return QByteArray(text, size < 0 ? int(qstrlen(text)) : size);
        };
        QTest::newRow("plain text") << uint(REG_SZ) << same("LibODBC", 8) << same("\"V\"=\"LibODBC\"")
                                    << same("LibODBC", 8);
        QTest::newRow("empty text") << uint(REG_SZ) << same("", 1) << same("\"V\"=\"\"") << same("", 1);
        QTest::newRow("escapes") << uint(REG_SZ) << same("a\\\"b", 5) << same("\"V\"=\"a\\\\\\\"b\"")
                                 << same("a\\\"b", 5);
        QTest::newRow("Chinese text") << uint(REG_SZ) << same("\xD6\xD0\x81\x5C", 5)
                                      << same("\"V\"=\"\xD6\xD0\x81\x5C\"") << same("\xD6\xD0\x81\x5C", 5);
        QTest::newRow("control byte") << uint(REG_SZ) << same("a\r\n", 4) << same("\"V\"=hex(1):61,0d,0a,00")
                                      << same("a\r\n", 4);
        QTest::newRow("inner zero") << uint(REG_SZ) << same("a\0b", 4) << same("\"V\"=hex(1):61,00,62,00")
                                    << same("a\0b", 4);
        // Reading adds the missing terminating zero, so "ab" written as hex(1):61,62 comes back as
        // the three bytes a, b, 0.
        QTest::newRow("no terminating zero")
            << uint(REG_SZ) << same("ab") << same("\"V\"=hex(1):61,62") << same("ab", 3);
        // 0x81 followed by a zero is no character, so it reads back as '?' and "a\x81" returns
        // "a?" plus its zero.
        QTest::newRow("lone first byte") << uint(REG_SZ) << same("a\x81", 3) << same("\"V\"=hex(1):61,81,00")
                                         << same("a?", 3);
        QTest::newRow("dword") << uint(REG_DWORD) << same("\x2a\0\0\0", 4) << same("\"V\"=dword:0000002a")
                               << same("\x2a\0\0\0", 4);
        QTest::newRow("short dword") << uint(REG_DWORD) << same("\x2a", 1) << same("\"V\"=hex(4):2a")
                                     << same("\x2a", 1);
        QTest::newRow("binary") << uint(REG_BINARY) << same("\x00\xff", 2) << same("\"V\"=hex:00,ff")
                                << same("\x00\xff", 2);
        QTest::newRow("other type") << uint(0xb) << same("\x01", 1) << same("\"V\"=hex(b):01") << same("\x01", 1);
    }
    void valuesAreWrittenAsTheEditorReadsThem()
    {
        QFETCH(uint, type);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, written);
        QFETCH(QByteArray, readBack);
        auto file = NewFile();
        // CreatePath creates every missing key on the path and returns the id of the last one.
        file.hive.SetValue(*file.hive.CreatePath("SOFTWARE\\K"), "V", RegistryValue{type, data.toStdString()});
        const auto text = WriteRegFile(file);
        QVERIFY2(text.find("\r\n" + written.toStdString() + "\r\n") != std::string::npos, text.c_str());
        const auto again = ParseRegFile(text, kRoot);
        // The lower-case names check that lookups ignore case after a round trip.
        const auto* value = again.hive.FindValue(*again.hive.FindPath("software\\k"), "v");
        QVERIFY(value != nullptr);
        QCOMPARE(value->type, type);
        QCOMPARE(QByteArray::fromStdString(value->data), readBack);
    }

    // A save changes only what the program changed: every other value is written as the file had it,
    // and the lines the registry editor passes over stay, other roots' keys included.
    void unchangedValuesAndPassedOverLinesAreWrittenBack()
    {
        // C:\Data in the file holds an escape the reader drops, giving C:Data (checked at the
        // end). The str(2) line has a type the editor does not know, a comment sits inside a
        // continued hex list, and there is a section of HKEY_CURRENT_USER; all must be written
        // back verbatim.
        const std::string original = "REGEDIT4\r\n\r\n; Kept by another program\r\n"
                                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n"
                                     "\"Path\"=\"C:\\Data\" ; a backslash before D stands for nothing\r\n"
                                     "\"Odd\"=str(2):\"not a type the editor knows\"\r\n"
                                     "\"List\"=hex(7):41,00,\\\r\n  ; halfway\r\n  42,00,00\r\n\r\n"
                                     "[HKEY_CURRENT_USER\\Software\\Other]\r\n\"Theirs\"=\"1\"\r\n\r\n"
                                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torvanel\\Lib]\r\n\"ODBCNAME\"=\"old\"\r\n";
        auto file = Parse(QByteArray::fromStdString(original));
        const auto lib = *file.hive.FindPath("SOFTWARE\\Torvanel\\Lib");
        file.hive.SetValue(lib, "ODBCNAME", RegistryValue{REG_SZ, std::string("new\0", 4)});
        const auto written = WriteRegFile(file);
        for (const char* line :
             {"; Kept by another program", "\"Path\"=\"C:\\Data\" ; a backslash before D stands for nothing",
              "\"Odd\"=str(2):\"not a type the editor knows\"", "\"List\"=hex(7):41,00,\\\r\n  ; halfway\r\n  42,00,00",
              "[HKEY_CURRENT_USER\\Software\\Other]\r\n\"Theirs\"=\"1\"", "\"ODBCNAME\"=\"new\""})
            QVERIFY2(written.find(line) != std::string::npos, line);
        // The old text is gone, so the changed value was rewritten in place rather than added
        // beside the old one.
        QVERIFY(written.find("\"old\"") == std::string::npos);
        const auto again = ParseRegFile(written, kRoot);
        QVERIFY(again.hive == file.hive);
        // Seven bytes: the six characters of C:Data and a terminating zero, with the backslash
        // dropped.
        QCOMPARE(QByteArray::fromStdString(again.hive.FindValue(*again.hive.FindPath("SOFTWARE\\Other"), "Path")->data),
                 QByteArray("C:Data", 7));
    }

    // A value set again under another spelling of its name keeps the name it was made with, as the
    // registry does, and a save writes it under that name.
    void aValueSetAgainKeepsItsName()
    {
        const auto file = Parse("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torvanel\\Lib]\r\n"
                                "\"OdbcName\"=\"first\"\r\n\"ODBCNAME\"=\"second\"\r\n");
        const auto lib = *file.hive.FindPath("SOFTWARE\\Torvanel\\Lib");
        // The second line set the same value again under another spelling, so the key holds one
        // value: the first name with the second data.
        QCOMPARE(file.hive.Values(lib).size(), std::size_t{1});
        QCOMPARE(file.hive.Values(lib)[0].name, std::string("OdbcName"));
        QCOMPARE(QByteArray::fromStdString(file.hive.Values(lib)[0].value.data), QByteArray("second", 7));
        const auto written = WriteRegFile(file);
        QVERIFY2(written.find("\"OdbcName\"=\"second\"") != std::string::npos, written.c_str());
        QVERIFY(ParseRegFile(written, kRoot).hive == file.hive);
    }

    // A long binary value, laid out over lines as the writer lays it out, reads back whole; reading
    // it takes time in proportion to its length (bench/BenchRegistry.cpp measures it).
    void longContinuedValuesReadWhole()
    {
        auto file = NewFile();
        // One MiB of bytes; i * 7 truncated to char varies the content across the whole value, so
        // misplaced lines would show.
        std::string data(1 << 20, '\0');
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>(i * 7);
        file.hive.SetValue(*file.hive.CreatePath("K"), "Big", RegistryValue{REG_BINARY, data});
        const auto again = ParseRegFile(WriteRegFile(file), kRoot);
        QVERIFY(again.hive.FindValue(*again.hive.FindPath("K"), "Big")->data == data);
    }

    void longHexListsWrapWithinEightyColumns()
    {
        auto file = NewFile();
        const std::string data(200, '\x5a');
        file.hive.SetValue(*file.hive.CreatePath("K"), "Long", RegistryValue{REG_BINARY, data});
        const auto text = WriteRegFile(file);
        // The limit of 81 leaves room for the '\r' that stays on each line after splitting on
        // '\n'.
        for (const auto& line : QByteArray::fromStdString(text).split('\n'))
            QVERIFY2(line.size() <= 81, line.constData());
        const auto readBack = ParseRegFile(text, kRoot);
        QCOMPARE(readBack.hive.FindValue(*readBack.hive.FindPath("K"), "Long")->data, data);
    }

    // A key with subkeys and no values needs no section: its subkeys' paths create it.
    void writesSectionsForKeysWithValuesAndForLeaves()
    {
        // Only the key with values and the empty leaf get sections; SOFTWARE and the middle key
        // are implied by the longer path.
        auto file = NewFile();
        file.hive.SetValue(*file.hive.CreatePath("SOFTWARE\\Torvanel\\Lib"), "ODBCNAME",
                           RegistryValue{REG_SZ, std::string("L\0", 2)});
        file.hive.CreatePath("SOFTWARE\\Empty");
        QCOMPARE(QByteArray::fromStdString(WriteRegFile(file)),
                 QByteArray("REGEDIT4\r\n\r\n"
                            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torvanel\\Lib]\r\n\"ODBCNAME\"=\"L\"\r\n\r\n"
                            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Empty]\r\n\r\n"));
    }

    // However deep a file's keys go, reading, writing and dropping the hive neither recurses nor
    // writes the path of every level again.
    void deepKeys()
    {
        // One section 100000 levels deep; KeyCount includes the root, hence kDepth + 1.
        constexpr int kDepth = 100000;
        std::string path;
        for (int level = 0; level < kDepth; ++level)
            path += "\\k";
        const std::string text = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE" + path + "]\r\n\"v\"=\"1\"\r\n\r\n";
        {
            const auto file = ParseRegFile(text, kRoot);
            QCOMPARE(int(file.hive.KeyCount()), kDepth + 1);
            // Writing gives back the input byte for byte: a single section, with no path repeated
            // for each level.
            QCOMPARE(WriteRegFile(file), text);
        }
    }

    // Names a file cannot carry, or the registry cannot hold, are refused; a value name may hold what
    // a file writes as an escape.
    void namesTheRegistryCannotHoldAreRefused()
    {
        auto file = NewFile();
        // Key names holding a newline or a lone lead byte 0x81 are refused, and 255 characters is
        // the longest key name that is accepted.
        QVERIFY(!file.hive.CreatePath("SOFTWARE\\a\n").has_value());
        QVERIFY(!file.hive.CreatePath("SOFTWARE\\a\x81").has_value());
        QVERIFY(!file.hive.CreatePath("SOFTWARE\\" + std::string(256, 'k')).has_value());
        QVERIFY(file.hive.CreatePath("SOFTWARE\\" + std::string(255, 'k')).has_value());
        // Value names may not contain a zero byte or be 16384 characters long. CR LF and a
        // backslash are allowed and survive a write and a read.
        QVERIFY(!file.hive.SetValue(Hive::kRoot, std::string("v\0", 2), RegistryValue{REG_SZ, std::string(1, '\0')}));
        QVERIFY(!file.hive.SetValue(Hive::kRoot, std::string(16384, 'v'), RegistryValue{REG_SZ, std::string(1, '\0')}));
        QVERIFY(file.hive.SetValue(Hive::kRoot, "line\r\nbreak", RegistryValue{REG_SZ, std::string(1, '\0')}));
        QVERIFY(file.hive.SetValue(Hive::kRoot, "back\\slash", RegistryValue{REG_SZ, std::string(1, '\0')}));
        const auto again = ParseRegFile(WriteRegFile(file), kRoot);
        QVERIFY(again.hive.FindValue(Hive::kRoot, "line\r\nbreak") != nullptr);
        QVERIFY(again.hive.FindValue(Hive::kRoot, "back\\slash") != nullptr);
    }
};

// Returns a new test object that the caller owns.
QObject* NewTestRegFile()
{
    return new TestRegFile;
}

#include "TestRegFile.moc"
