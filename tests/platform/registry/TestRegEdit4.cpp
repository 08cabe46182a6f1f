/*
 * Tests the REGEDIT4 reader and writer. Text is parsed into a HiveKey tree under
 * HKEY_LOCAL_MACHINE, malformed input must throw RegEdit4Error, and trees written by WriteRegEdit4
 * must read back byte for byte. Describe flattens a tree into one "path|name|type|hex data" line
 * per value, so each case compares a whole tree as one string. Each data-driven slot pairs a _data
 * table with a slot that fetches its columns, and NewTestRegEdit4 hands out an instance for
 * running.
 */
#include "RegEdit4.h"

#include <QTest>

namespace {

// One line per value, "path|name|type|hex data", depth first.
void Describe(const HiveKey& key, const QByteArray& path, QByteArrayList& lines)
{
    // A key with neither values nor subkeys still gets a "path|" line, so empty leaves show up in
    // the comparison; a key that has only subkeys gets no line of its own.
    if (key.values.empty() && key.subkeys.empty())
        lines << path + "|";
    for (const auto& [name, value] : key.values)
        lines << path + "|" + QByteArray::fromStdString(name) + "|" + QByteArray::number(value.type) + "|" +
                     QByteArray::fromStdString(value.data).toHex();
    // Subkeys come after the key's own values, each with its name added after a backslash, so
    // lines follow the tree's stored order, depth first.
    for (const auto& subkey : key.subkeys)
        Describe(subkey, path + "\\" + QByteArray::fromStdString(subkey.name), lines);
}

// Root values get an empty path, as in "|r|1|00". An empty root gets no line, and its subkeys
// start paths with no leading backslash.
QByteArray Describe(const HiveKey& root)
{
    QByteArrayList lines;
    for (const auto& [name, value] : root.values)
        lines << "|" + QByteArray::fromStdString(name) + "|" + QByteArray::number(value.type) + "|" +
                     QByteArray::fromStdString(value.data).toHex();
    for (const auto& subkey : root.subkeys)
        Describe(subkey, QByteArray::fromStdString(subkey.name), lines);
    return lines.join('\n');
}

HiveKey Parse(const QByteArray& text)
{
    // Every case parses against the HKEY_LOCAL_MACHINE root, which is why a section of another
    // hive is refused in rejects_data.
    return ParseRegEdit4(text.toStdString(), "HKEY_LOCAL_MACHINE");
}

} // namespace

class TestRegEdit4 : public QObject {
    Q_OBJECT

private slots:
    void parses_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("tree");
        // Text values are stored with a terminating zero, so "default" gives 64656661756c7400 and
        // the escaped x\y"z ends in 00. The dword 0000002a is stored little-endian as 2a000000,
        // and @ names the default value, whose name is empty.
        QTest::newRow("string, dword, binary, expand")
            << QByteArray("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n\"S\"=\"x\\\\y\\\"z\"\n\"D\"=dword:"
                          "0000002a\n"
                          "\"B\"=hex:01,ff\n\"E\"=hex(2):25,00\n@=\"default\"\n")
            << QByteArray("SOFTWARE\\A|S|1|785c79227a00\nSOFTWARE\\A|D|4|2a000000\nSOFTWARE\\A|B|3|01ff\n"
                          "SOFTWARE\\A|E|2|2500\nSOFTWARE\\A||1|64656661756c7400");
        QTest::newRow("CRLF line ends read the same")
            << QByteArray("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\K]\r\n\"S\"=\"v\"\r\n\r\n") << QByteArray("K|S|1|7600");
        // A trailing backslash continues the hex list onto the next line, where leading spaces are
        // dropped, so 01,02 and 03,04 give four bytes.
        QTest::newRow("hex list continued after a backslash")
            << QByteArray("REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\K]\r\n\"B\"=hex:01,02,\\\r\n  03,04\r\n")
            << QByteArray("K|B|3|01020304");
        QTest::newRow("comments and blank lines skipped")
            << QByteArray("\nREGEDIT4\n; a comment\n[HKEY_LOCAL_MACHINE\\K]\n\n; another\n\"S\"=\"v\"\n")
            << QByteArray("K|S|1|7600");
        // The second section spells the same key in other case, and "A" matches the existing "a".
        // The value is replaced, but the first spelling of both the key and the value name is
        // kept.
        QTest::newRow("sections match keys without regard to case, first spelling kept")
            << QByteArray("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Soft\\Key]\n\"a\"=\"1\"\n[hkey_local_machine\\SOFT\\key]\n"
                          "\"A\"=\"2\"\n\"b\"=\"3\"\n")
            << QByteArray("Soft\\Key|a|1|3200\nSoft\\Key|b|1|3300");
        // 0x81 starts a double-byte character, so the 0x5C after it belongs to that character: it
        // neither splits the path nor escapes the closing quote.
        QTest::newRow("second byte 0x5C is no separator or escape")
            << QByteArray("REGEDIT4\n[HKEY_LOCAL_MACHINE\\\x81\x5C\\K]\n\"\x81\x5C\"=\"\x81\x5C\"\n")
            << QByteArray("\x81\x5C\\K|\x81\x5C|1|815c00");
        // Case folding does not reach trail bytes: 0x41 and 0x61 after 0x81 keep two separate
        // values.
        QTest::newRow("double-byte second bytes differing in case are different names")
            << QByteArray("REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"\x81\x41\"=\"1\"\n\"\x81\x61\"=\"2\"\n")
            << QByteArray("K|\x81\x41|1|3100\nK|\x81\x61|1|3200");
    }
    void parses()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, tree);
        QCOMPARE(Describe(Parse(text)), tree);
    }

    void rejects_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty file") << QByteArray();
        // Only the REGEDIT4 header is accepted here; a Version 5.00 header is refused.
        QTest::newRow("another header") << QByteArray("Windows Registry Editor Version 5.00\r\n");
        QTest::newRow("value before any key") << QByteArray("REGEDIT4\n\"S\"=\"v\"\n");
        QTest::newRow("unterminated text") << QByteArray("REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"S\"=\"v\n");
        QTest::newRow("key of another hive") << QByteArray("REGEDIT4\n[HKEY_CURRENT_USER\\K]\n");
        // Deletion syntax, for a key or for a value, is refused rather than applied.
        QTest::newRow("key deletion") << QByteArray("REGEDIT4\n[-HKEY_LOCAL_MACHINE\\K]\n");
        QTest::newRow("value deletion") << QByteArray("REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"S\"=-\n");
        QTest::newRow("bad dword") << QByteArray("REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"D\"=dword:zz\n");
        // The doubled backslash would leave an empty part in the path, which is refused.
        QTest::newRow("empty key name") << QByteArray("REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\\\\B]\n");
        QTest::newRow("text after a value") << QByteArray("REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"S\"=\"v\" x\n");
    }
    void rejects()
    {
        QFETCH(QByteArray, text);
        QVERIFY_THROWS_EXCEPTION(RegEdit4Error, Parse(text));
    }

    void valuesRoundTripByteForByte_data()
    {
        QTest::addColumn<uint>("type");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("written");
        // data is the stored bytes, including any terminating zero; written is the line the writer
        // must produce between CRLFs.
        QTest::newRow("plain text") << uint(REG_SZ) << QByteArray("LibODBC", 8) << QByteArray("\"V\"=\"LibODBC\"");
        QTest::newRow("empty text") << uint(REG_SZ) << QByteArray(1, '\0') << QByteArray("\"V\"=\"\"");
        QTest::newRow("escapes") << uint(REG_SZ) << QByteArray("a\\\"b", 5) << QByteArray("\"V\"=\"a\\\\\\\"b\"");
        QTest::newRow("Chinese text") << uint(REG_SZ) << QByteArray("\xD6\xD0\x81\x5C", 5)
                                      << QByteArray("\"V\"=\"\xD6\xD0\x81\x5C\"");
        // Text that cannot be written as a quoted string is written as hex(1), so its bytes read
        // back unchanged. That covers a control byte, a missing terminating zero, an inner zero
        // and a lead byte with no trail byte.
        QTest::newRow("control byte") << uint(REG_SZ) << QByteArray("a\r\n", 4)
                                      << QByteArray("\"V\"=hex(1):61,0d,0a,00");
        QTest::newRow("no terminating zero") << uint(REG_SZ) << QByteArray("ab") << QByteArray("\"V\"=hex(1):61,62");
        QTest::newRow("inner zero") << uint(REG_SZ) << QByteArray("a\0b", 4) << QByteArray("\"V\"=hex(1):61,00,62,00");
        QTest::newRow("lone first byte") << uint(REG_SZ) << QByteArray("a\x81", 3)
                                         << QByteArray("\"V\"=hex(1):61,81,00");
        QTest::newRow("dword") << uint(REG_DWORD) << QByteArray("\x2a\0\0\0", 4) << QByteArray("\"V\"=dword:0000002a");
        // A dword that is not four bytes long falls back to hex(4).
        QTest::newRow("short dword") << uint(REG_DWORD) << QByteArray("\x2a", 1) << QByteArray("\"V\"=hex(4):2a");
        QTest::newRow("binary") << uint(REG_BINARY) << QByteArray("\x00\xff", 2) << QByteArray("\"V\"=hex:00,ff");
        // Types with no text form are written as hex(type) with the type in hexadecimal, so 0xb
        // gives hex(b).
        QTest::newRow("other type") << uint(0xb) << QByteArray("\x01", 1) << QByteArray("\"V\"=hex(b):01");
    }
    void valuesRoundTripByteForByte()
    {
        QFETCH(uint, type);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, written);
        HiveKey root{"HKEY_LOCAL_MACHINE", {}, {}};
        // CreateKeyPath makes every missing key on the path and returns the last one, on which the
        // value is set.
        CreateKeyPath(root, "SOFTWARE\\K")->SetValue("V", RegistryValue{type, data.toStdString()});
        const auto text = WriteRegEdit4(root);
        // CRLF on both sides checks that the value has a whole line of its own; on failure the
        // written text is printed.
        QVERIFY2(text.find("\r\n" + written.toStdString() + "\r\n") != std::string::npos, text.c_str());
        const auto readBack = ParseRegEdit4(text, "HKEY_LOCAL_MACHINE");
        // The lower-case lookup checks that key and value names match without regard to case.
        const auto* value = FindKey(readBack, "software\\k")->FindValue("v");
        QVERIFY(value != nullptr);
        QCOMPARE(value->type, type);
        QCOMPARE(QByteArray::fromStdString(value->data), data);
    }

    void longHexListsWrapWithinEightyColumns()
    {
        HiveKey root{"HKEY_LOCAL_MACHINE", {}, {}};
        const std::string data(200, '\x5a');
        CreateKeyPath(root, "K")->SetValue("Long", RegistryValue{REG_BINARY, data});
        const auto text = WriteRegEdit4(root);
        // Splitting on '\n' leaves each line's '\r', so a limit of 81 allows 80 visible columns.
        for (const auto& line : QByteArray::fromStdString(text).split('\n'))
            QVERIFY2(line.size() <= 81, line.constData());
        QCOMPARE(FindKey(ParseRegEdit4(text, "HKEY_LOCAL_MACHINE"), "K")->FindValue("Long")->data, data);
    }

    void writesEveryKeyInItsOwnSection()
    {
        HiveKey root{"HKEY_LOCAL_MACHINE", {}, {}};
        CreateKeyPath(root, "SOFTWARE\\Torvanel\\Lib")
            ->SetValue("ODBCNAME", RegistryValue{REG_SZ, std::string("L\0", 2)});
        // Each key on the path gets its own section, empty ones included, followed by a blank
        // line, with CRLF line ends throughout. The stored terminating zero is not written inside
        // the quotes.
        QCOMPARE(QByteArray::fromStdString(WriteRegEdit4(root)),
                 QByteArray("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\r\n"
                            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torvanel]\r\n\r\n"
                            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torvanel\\Lib]\r\n\"ODBCNAME\"=\"L\"\r\n\r\n"));
    }
};

// Returns a new test object that the caller owns.
QObject* NewTestRegEdit4()
{
    return new TestRegEdit4;
}

#include "TestRegEdit4.moc"
