// A hive file saved here goes back to a Windows machine: the registry editor imports it whole, and
// what it exports of those keys reads back the same; and each file of the registry editor's cases
// leaves in the registry what the program reads from it. Run under Wine, with its registry editor.
#include "AccessorCases.h"
#include "Cp936.h"
#include "RegFile.h"
#include "RegeditCases.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include "WinApi.h"

namespace {

const std::string kRoot = "HKEY_LOCAL_MACHINE";
// The keys the sample files and the cases hold. The registry editor started here is the one of this
// program's width (a 32-bit program finds the 32-bit one first on its path), which writes to the view
// of the registry that this program's own calls see.
const std::vector<std::string> kKeys = {"SOFTWARE\\Other Maker", "SOFTWARE\\Torvanel", kCasesKey};

// The same lines as AnsiLines gives for a hive, from the registry itself: those of the key of that
// name below the parent key, whose path is given. Each key is opened below its parent, since Wine's
// ANSI functions take paths of at most 260 characters.
void AddRegistryLines(HKEY parent, const std::string& keyName, const std::string& path, QByteArrayList& lines)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(parent, keyName.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    lines << QByteArray::fromStdString(path + "|");
    char name[16384];
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof name;
        DWORD type = REG_NONE;
        DWORD size = 0;
        if (RegEnumValueA(key, index, name, &length, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            break;
        std::string data(size, '\0');
        length = sizeof name;
        RegEnumValueA(key, index, name, &length, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
        data.resize(size);
        lines << QByteArray::fromStdString(path + "|" + std::string(name, length) + "|" + std::to_string(type) + "|") +
                     QByteArray::fromStdString(data).toHex();
    }
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        const std::string subkey(name, length);
        AddRegistryLines(key, subkey, path + "\\" + subkey, lines);
    }
    RegCloseKey(key);
}

QByteArrayList RegistryLines(const std::string& top)
{
    QByteArrayList lines;
    AddRegistryLines(HKEY_LOCAL_MACHINE, top, top, lines);
    std::sort(lines.begin(), lines.end());
    return lines;
}

void DeleteKeys()
{
    for (const auto& key : kKeys)
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str());
    RegDeleteTreeA(HKEY_CURRENT_USER, kCasesKey.c_str()); // one case has a key of another root
}

// Writes the bytes to a file of the folder; its Windows path.
QString WriteFile(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = QDir::toNativeSeparators(folder.filePath(name));
    QFile out(path);
    if (out.open(QIODevice::WriteOnly))
        out.write(bytes);
    return path;
}

int RunRegedit(const QStringList& arguments)
{
    QProcess regedit;
    regedit.start("regedit", arguments);
    return regedit.waitForFinished(60000) && regedit.exitStatus() == QProcess::NormalExit ? regedit.exitCode() : -1;
}

} // namespace

class TestRegeditImport : public QObject {
    Q_OBJECT

private slots:
    void init() { DeleteKeys(); }
    void cleanup() { DeleteKeys(); }

    // The two forms Windows itself writes; a file in UTF-8 is one people wrote by hand.
    void savedFileImportsAndExportsTheSame_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::newRow("REGEDIT4, code page 936") << "regedit4-cp936.reg";
        QTest::newRow("Version 5.00, UTF-16LE") << "v5-utf16le-export.reg";
    }
    void savedFileImportsAndExportsTheSame()
    {
        QFETCH(QString, sample);
        // A save as the program makes one: the record's values replaced, everything else kept.
        RegFile file = ParseRegFile(SampleFile(sample).toStdString(), kRoot);
        const auto record = *file.hive.FindPath(*AnsiView::Name(file.format, "SOFTWARE\\Torvanel\\Lib"));
        file.hive.SetValue(record, "ODBCNAME",
                           AnsiView::ToHive(file.format, {REG_SZ, Cp936::Literal("一楼阅览室") + '\0'}));
        file.hive.SetValue(record, "USERNAME", AnsiView::ToHive(file.format, {REG_SZ, std::string("3403") + '\0'}));
        file.hive.SetValue(record, "PASSWORD", AnsiView::ToHive(file.format, {REG_SZ, std::string(1, '\0')}));

        QTemporaryDir folder;
        const QString saved = WriteFile(folder, "saved.reg", QByteArray::fromStdString(WriteRegFile(file)));
        QCOMPARE(RunRegedit({"/s", saved}), 0);

        for (const auto& key : {kKeys[0], kKeys[1]}) {
            const QByteArrayList expected = AnsiLines(file, key);
            QVERIFY(!expected.isEmpty());
            QCOMPARE(RegistryLines(key), expected);

            const QString exported = QDir::toNativeSeparators(folder.filePath("exported.reg"));
            QCOMPARE(RunRegedit({"/e", exported, QString::fromStdString(kRoot + "\\" + key)}), 0);
            QFile in(exported);
            QVERIFY(in.open(QIODevice::ReadOnly));
            QCOMPARE(AnsiLines(ParseRegFile(in.readAll().toStdString(), kRoot), key), expected);
        }
    }

    // Each file of the cases, imported by the registry editor, leaves in the registry what the
    // program reads from it; and what the program saves of it imports the same.
    void importsWhatTheProgramReads_data()
    {
        QTest::addColumn<QByteArray>("file");
        for (const auto& regeditCase : RegeditCases())
            QTest::newRow(regeditCase.name) << regeditCase.file;
    }
    void importsWhatTheProgramReads()
    {
        QFETCH(QByteArray, file);
        const auto parsed = ParseRegFile(file.toStdString(), kRoot);
        QTemporaryDir folder;
        RunRegedit({"/s", WriteFile(folder, "case.reg", file)}); // it fails where it stops at a line
        QCOMPARE(RegistryLines(kCasesKey), AnsiLines(parsed, kCasesKey));
        DeleteKeys();
        RunRegedit({"/s", WriteFile(folder, "saved.reg", QByteArray::fromStdString(WriteRegFile(parsed)))});
        QCOMPARE(RegistryLines(kCasesKey), AnsiLines(parsed, kCasesKey));
    }
};

QObject* NewTestRegeditImport()
{
    return new TestRegeditImport;
}

#include "TestRegeditImport.moc"
