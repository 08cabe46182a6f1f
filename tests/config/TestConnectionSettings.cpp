/*
 * Tests ReadConnectionSettings, which hands each stored value to a receiver, and
 * WriteConnectionSettings, which trims, encodes and stores the values. Each test gets a fresh
 * HiveFixture and writes records as raw REGEDIT4 text. It checks the result through the receiver's
 * log, through typed values read back from the hive, or through the hive file's text. A read error
 * raises an Exception after the values read before it have already been delivered. Cases that run
 * only off Windows cover a damaged or unreadable file and a save killed part-way; a read-only
 * registry is tested in a child process.
 */
#include "ConnectionSettings.h"
#include "Exceptions.h"
#include "TestSupport.h"

#include <QFile>
#include <QTest>

#ifndef _WIN32
#include "Unprivileged.h"

#include <csignal>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <memory>
#include <vector>

namespace {

// Pieces of REGEDIT4 text: the header, the parent key and the record key, joined by the tests.
const std::string kHeader = "REGEDIT4\r\n\r\n";
const std::string kMakerSection = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torvanel]\r\n";
const std::string kRecordSection = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torvanel\\Lib]\r\n";

// Remembers what arrived, in order, as "kind=text".
class RecordingReceiver : public ConnectionSettingsReceiver {
public:
    // One entry per callback, prefixed by its kind, so a comparison checks both content and order
    // of delivery.
    std::vector<std::string> received;

    void OdbcName(const std::string& text) override { received.push_back("odbc=" + text); }
    void LoginId(const std::string& text) override { received.push_back("user=" + text); }
    void Password(const std::string& text) override { received.push_back("pass=" + text); }
};

// Converts byte for byte as Latin-1 with an explicit length, so zero bytes and high bytes survive
// into the QStringList.
QStringList Texts(const std::vector<std::string>& received)
{
    QStringList texts;
    for (const auto& text : received)
        texts << QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    return texts;
}

// Gives "type:data" with the numeric registry type, such as "1:LibODBC\0" for a REG_SZ with its
// terminating zero, or "<missing>" when the value does not exist.
std::string RecordValue(const HiveFixture& hive, const std::string& name)
{
    const auto value = hive.Value("SOFTWARE\\Torvanel\\Lib", name);
    if (!value)
        return "<missing>";
    return std::to_string(value->type) + ":" + value->data;
}

} // namespace

class TestConnectionSettings : public QObject {
    Q_OBJECT

    std::unique_ptr<HiveFixture> hive;

private slots:
    void init() { hive = std::make_unique<HiveFixture>(); }
    void cleanup() { hive.reset(); }

    // No hive file, or one without the record's key: no record, and nothing handed over.
    void noRecordHandsOverNothing_data()
    {
        QTest::addColumn<QByteArray>("hiveFile");
        // An empty QByteArray means no hive file is written at all.
        QTest::newRow("no hive file") << QByteArray();
        QTest::newRow("no record key") << QByteArray::fromStdString(kHeader + kMakerSection + "\r\n");
    }
    void noRecordHandsOverNothing()
    {
        QFETCH(QByteArray, hiveFile);
        if (!hiveFile.isEmpty())
            hive->Write(hiveFile.toStdString());
        RecordingReceiver receiver;
        QVERIFY(!ReadConnectionSettings(receiver));
        QVERIFY(receiver.received.empty());
    }

    // The sample record that the README and the package give administrators reads as it says.
    void sampleRecordReadsAsDocumented()
    {
        // EXAMPLES_DIR is a path supplied at build time, pointing at the sample record's
        // directory.
        QFile sample(QStringLiteral(EXAMPLES_DIR "/HKEY_LOCAL_MACHINE.reg"));
        QVERIFY(sample.open(QIODevice::ReadOnly));
        hive->Write(sample.readAll().toStdString());
        RecordingReceiver receiver;
        QVERIFY(ReadConnectionSettings(receiver));
        QCOMPARE(receiver.received, (std::vector<std::string>{"odbc=LibraryDB", "user=reader", "pass=S3cret!"}));
    }

    void reads_data()
    {
        QTest::addColumn<QByteArray>("values");
        QTest::addColumn<QStringList>("expected");
        // Whenever the record key exists, all three kinds arrive in the order odbc, user, pass,
        // with an empty text for any value that is absent.
        QTest::newRow("record without values") << QByteArray("") << QStringList{"odbc=", "user=", "pass="};
        QTest::newRow("sound record") << QByteArray("\"ODBCNAME\"=\"LibODBC\"\r\n\"USERNAME\"=\"340334043407\"\r\n"
                                                    "\"PASSWORD\"=\"2512\"\r\n")
                                      << QStringList{"odbc=LibODBC", "user=abc", "pass=a"};
        QTest::newRow("names match without regard to case")
            << QByteArray("\"odbcName\"=\"X\"\r\n\"username\"=\"3403\"\r\n")
            << QStringList{"odbc=X", "user=a", "pass="};
        QTest::newRow("one value missing") << QByteArray("\"ODBCNAME\"=\"LibODBC\"\r\n\"PASSWORD\"=\"3403\"\r\n")
                                           << QStringList{"odbc=LibODBC", "user=", "pass=a"};
        // " LibODBC\r\n", " 3403\t" and "\r\n3403 ": blanks and line breaks around each value.
        QTest::newRow("blanks and line breaks trimmed before decoding")
            << QByteArray("\"ODBCNAME\"=hex(1):20,4c,69,62,4f,44,42,43,0d,0a,00\r\n"
                          "\"USERNAME\"=hex(1):20,33,34,30,33,09,00\r\n"
                          "\"PASSWORD\"=hex(1):0d,0a,33,34,30,33,20,00\r\n")
            << QStringList{"odbc=LibODBC", "user=a", "pass=a"};
        // "340 " trims to "340", three characters, and the row expects an empty user.
        QTest::newRow("trimmed code of three characters decodes to empty")
            << QByteArray("\"USERNAME\"=\"340 \"\r\n") << QStringList{"odbc=", "user=", "pass="};
        // hex(2) is REG_EXPAND_SZ, and "%HOME%" comes back literally.
        QTest::newRow("REG_EXPAND_SZ taken unexpanded") << QByteArray("\"ODBCNAME\"=hex(2):25,48,4f,4d,45,25,00\r\n")
                                                        << QStringList{"odbc=%HOME%", "user=", "pass="};
        // Data of "A", zero, "B", zero reads as "A"; everything after the first zero byte is
        // ignored.
        QTest::newRow("text ends at the first zero byte")
            << QByteArray("\"ODBCNAME\"=hex(1):41,00,42,00\r\n") << QStringList{"odbc=A", "user=", "pass="};
        // hex: is REG_BINARY and hex(4) is REG_DWORD; with no data bytes either reads as empty
        // text instead of raising a type error.
        QTest::newRow("value without data reads empty, whatever its type")
            << QByteArray("\"ODBCNAME\"=hex:\r\n\"USERNAME\"=hex(4):\r\n") << QStringList{"odbc=", "user=", "pass="};
    }
    void reads()
    {
        QFETCH(QByteArray, values);
        QFETCH(QStringList, expected);
        // The trailing blank line closes the section.
        hive->Write(kHeader + kRecordSection + values.toStdString() + "\r\n");
        RecordingReceiver receiver;
        QVERIFY(ReadConnectionSettings(receiver));
        QCOMPARE(Texts(receiver.received), expected);
    }

    void readErrorsStopWithEarlierTextsDelivered_data()
    {
        QTest::addColumn<QByteArray>("values");
        QTest::addColumn<QStringList>("delivered");
        QTest::addColumn<QString>("message");
        // Values are read in the order ODBCNAME, USERNAME, PASSWORD, and the first failure stops
        // reading, so only the odbc text arrives here and the valid PASSWORD is never delivered.
        QTest::newRow("USERNAME as a number")
            << QByteArray("\"ODBCNAME\"=\"LibODBC\"\r\n\"USERNAME\"=dword:0000002a\r\n\"PASSWORD\"=\"3403\"\r\n")
            << QStringList{"odbc=LibODBC"} << "Invalid data type for 'USERNAME'";
        QTest::newRow("ODBCNAME as a number")
            << QByteArray("\"ODBCNAME\"=dword:00000001\r\n") << QStringList{} << "Invalid data type for 'ODBCNAME'";
        // "34a3" fails to decode with a conversion error about 'a', after the user text "a" was
        // already delivered.
        QTest::newRow("PASSWORD that does not decode")
            << QByteArray("\"ODBCNAME\"=\"LibODBC\"\r\n\"USERNAME\"=\"3403\"\r\n\"PASSWORD\"=\"34a3\"\r\n")
            << QStringList{"odbc=LibODBC", "user=a"} << "'a' is not a valid integer value";
    }
    void readErrorsStopWithEarlierTextsDelivered()
    {
        QFETCH(QByteArray, values);
        QFETCH(QStringList, delivered);
        QFETCH(QString, message);
        hive->Write(kHeader + kRecordSection + values.toStdString() + "\r\n");
        RecordingReceiver receiver;
        try {
            ReadConnectionSettings(receiver);
            // Reaching this line means the call returned instead of raising.
            QFAIL("no error raised");
        } catch (const Exception& error) {
            QCOMPARE(QString::fromStdString(error.Message()), message);
        }
        QCOMPARE(Texts(receiver.received), delivered);
    }

    void writesTrimmedAndEncodedValues()
    {
        // " a " is trimmed to "a" and stored encoded as "3403", the same pair the read rows use.
        QVERIFY(WriteConnectionSettings("  LibODBC\t", " a ", ""));
        QCOMPARE(RecordValue(*hive, "ODBCNAME"), std::string("1:LibODBC") + '\0');
        QCOMPARE(RecordValue(*hive, "USERNAME"), std::string("1:3403") + '\0');
        // An empty password is a REG_SZ whose data is a single zero byte.
        QCOMPARE(RecordValue(*hive, "PASSWORD"), std::string("1:") + '\0');
        // The parent key exists after the save as well as the record key.
        QVERIFY(hive->KeyExists("SOFTWARE\\Torvanel"));
#ifndef _WIN32 // the hive file as written
        const auto text = hive->Snapshot();
        QVERIFY(text.starts_with("REGEDIT4\r\n"));
        QVERIFY(text.find(kRecordSection + "\"ODBCNAME\"=\"LibODBC\"\r\n\"USERNAME\"=\"3403\"\r\n"
                                           "\"PASSWORD\"=\"\"\r\n") != std::string::npos);
#endif
    }

    void chineseTextRoundTrips()
    {
        // Multibyte text with a trailing byte of 0x5C, a backslash and a quote must survive
        // escaping in the file, with ODBCNAME appearing there as its raw bytes, and must read back
        // byte for byte.
        const std::string odbcName = "\xCD\xBC\xCA\xE9\xB9\xDD"; // 图书馆
        const std::string loginId = "\xD6\xD0\x5C";              // 中 and a backslash
        const std::string password = "\x81\x5C\x22";             // a second byte 0x5C, then a quote
        QVERIFY(WriteConnectionSettings(odbcName, loginId, password));
        QVERIFY(hive->Snapshot().find("\"ODBCNAME\"=\"" + odbcName + "\"") != std::string::npos);
        RecordingReceiver receiver;
        QVERIFY(ReadConnectionSettings(receiver));
        QCOMPARE(receiver.received,
                 (std::vector<std::string>{"odbc=" + odbcName, "user=" + loginId, "pass=" + password}));
    }

    void saveKeepsWhatOthersStore()
    {
        // Another key's DWORD and an extra value under the record key must be kept, while only
        // ODBCNAME changes.
        const std::string others = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n\"Kept\"=dword:00000007\r\n\r\n"
                                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torvanel\\Lib]\r\n\"EXTRA\"=\"stays\"\r\n"
                                   "\"ODBCNAME\"=\"old\"\r\n\r\n";
        hive->Write(kHeader + others);
        QVERIFY(WriteConnectionSettings("new", "", ""));
        // DWORD data is four little-endian bytes, so 7 is 07 00 00 00.
        QCOMPARE(hive->Value("SOFTWARE\\Other", "Kept")->data, std::string("\x07\0\0\0", 4));
        QCOMPARE(RecordValue(*hive, "EXTRA"), std::string("1:stays") + '\0');
        QCOMPARE(RecordValue(*hive, "ODBCNAME"), std::string("1:new") + '\0');
    }

#ifndef _WIN32 // the hive file's own cases
    // A damaged file is no missing record: reading and saving both report it, and it stays as it was.
    void damagedFileIsReportedAndLeftUntouched()
    {
        const std::string damaged = kHeader + kRecordSection + "\"ODBCNAME\"=\"" + '\0' + "\"\r\n";
        hive->Write(damaged);
        const auto message = "Registry file " + hive->Path() + " is damaged at line 4";
        RecordingReceiver receiver;
        // Reading and saving must both raise the same ERegistryException; the receiver then stays
        // empty and the file keeps its exact bytes.
        for (const auto& action : std::vector<std::function<void()>>{[&] { ReadConnectionSettings(receiver); },
                                                                     [] { WriteConnectionSettings("a", "b", "c"); }}) {
            try {
                action();
                QFAIL("no error raised");
            } catch (const ERegistryException& error) {
                QCOMPARE(error.Message(), message);
            }
        }
        QVERIFY(receiver.received.empty());
        QCOMPARE(hive->Snapshot(), damaged);
    }
#endif

    void aReadOnlyRegistryRefusesTheSave_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("expected");
        // Exit codes of the child: 1 returned false, 2 raised for the maker key, 3 stored.
        QTest::newRow("both keys exist") << QByteArray::fromStdString(kHeader + kRecordSection +
                                                                      "\"ODBCNAME\"=\"x\"\r\n\r\n")
                                         << 1;
        QTest::newRow("maker key missing")
            << QByteArray::fromStdString(kHeader + "[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\r\n") << 2;
    }
    void aReadOnlyRegistryRefusesTheSave()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, expected);
        // The second row needs a hive that can refuse a new key, and is skipped where
        // RefusesNewKeys reports it cannot.
        if (expected == 2 && !hive->RefusesNewKeys())
            QSKIP("no new key can be refused here");
        hive->Write(content.toStdString());
        const auto before = hive->Snapshot();
        // ReadOnly runs the lambda under a read-only registry and returns its code; 4 stands for a
        // registry error with some other message.
        const int result = hive->ReadOnly([] {
            try {
                return WriteConnectionSettings("y", "user", "secret") ? 3 : 1;
            } catch (const ERegistryException& error) {
                return error.Message() == "Failed to create key SOFTWARE\\Torvanel" ? 2 : 4;
            }
        });
        QCOMPARE(result, expected);
        // A refused save must leave the file byte for byte as it was.
        QCOMPARE(hive->Snapshot(), before);
    }

    void readingNeedsNoWriteAccess()
    {
        hive->Write(kHeader + kRecordSection + "\"ODBCNAME\"=\"x\"\r\n\"USERNAME\"=\"3403\"\r\n\r\n");
        // The same read-only conditions must not stop a read: 0 means the record was found with
        // the expected texts.
        const int result = hive->ReadOnly([] {
            RecordingReceiver receiver;
            const bool found = ReadConnectionSettings(receiver);
            return found && receiver.received == std::vector<std::string>{"odbc=x", "user=a", "pass="} ? 0 : 1;
        });
        QCOMPARE(result, 0);
    }

#ifndef _WIN32
    // A save killed at any moment leaves the record as it was or as it was to be, never with some
    // values new and the others old.
    void aKilledSaveLeavesNoMixedRecord()
    {
        // Stores "old" everywhere first, so a kill before the child's first save still leaves a
        // complete record to read.
        QVERIFY(WriteConnectionSettings("old", "old", "old"));
        // A fixed seed makes the pauses, and so any failure, repeat from run to run.
        std::mt19937 random(20261213);
        std::uniform_int_distribution<int> pause(100, 3000); // microseconds
        for (int round = 0; round < 40; ++round) {
            // The child saves two complete records in turn and never returns; it is killed after a
            // random pause of 0.1 to 3 ms, which can fall in the middle of a save.
            const pid_t saver = ::fork();
            if (saver == 0) {
                for (;;) {
                    WriteConnectionSettings("one", "one", "one");
                    WriteConnectionSettings("two", "two", "two");
                }
            }
            ::usleep(static_cast<useconds_t>(pause(random)));
            ::kill(saver, SIGKILL);
            ::waitpid(saver, nullptr, 0);
            // Whenever the kill struck, all three texts must be the same word, old, one or two;
            // the odbc text supplies the word the other two must match.
            RecordingReceiver receiver;
            QVERIFY(ReadConnectionSettings(receiver));
            QCOMPARE(receiver.received.size(), 3u);
            const auto odbcName = receiver.received[0].substr(std::string("odbc=").size());
            QCOMPARE(receiver.received,
                     (std::vector<std::string>{"odbc=" + odbcName, "user=" + odbcName, "pass=" + odbcName}));
        }
    }

    void unreadableFileReadsAsNoRecord()
    {
        hive->Write(kHeader + kRecordSection + "\"ODBCNAME\"=\"x\"\r\n\r\n");
        ::chmod(hive->Path().c_str(), 0600);
        const int result = RunUnprivileged([] {
            RecordingReceiver receiver;
            return !ReadConnectionSettings(receiver) && receiver.received.empty() ? 0 : 1;
        });
        QCOMPARE(result, 0);
    }
#endif
};

QObject* NewTestConnectionSettings()
{
    // The object is created on the heap and handed to the caller.
    return new TestConnectionSettings;
}

#include "TestConnectionSettings.moc"
