// A hive file saved here goes back to a Windows machine: the registry editor imports it whole, and
// what it exports of those keys reads back the same. Run under Wine, with its registry editor.
#include "AccessorCases.h"
#include "Cp936.h"
#include "RegFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include "WinApi.h"

namespace {

const std::string kRoot = "HKEY_LOCAL_MACHINE";
// The keys the sample files hold. The registry editor writes to the registry's native view.
const std::vector<std::string> kKeys = {"SOFTWARE\\Other Maker", "SOFTWARE\\Torvanel"};
constexpr REGSAM kNativeView = KEY_WOW64_64KEY;

QByteArray Line(const std::string& path, const std::string& name, const RegistryValue& value)
{
    return QByteArray::fromStdString(path + "|" + name + "|" + std::to_string(value.type) + "|") +
           QByteArray::fromStdString(value.data).toHex();
}

// The keys below a path of a hive, one line per value, "path|name|type|hex data", sorted, as the ANSI
// registry functions see them.
QByteArrayList HiveLines(const RegFile& file, const std::string& top)
{
    const auto ansi = [&](const std::string& name) {
        return file.format.Names() == NameEncoding::Cp936 ? name
                                                          : Cp936::FromUnicodeLossy(QString::fromStdString(name));
    };
    QByteArrayList lines;
    const auto start = file.hive.FindPath(*AnsiView::Name(file.format, top));
    if (!start)
        return lines;
    std::vector<Hive::KeyId> pending{*start};
    while (!pending.empty()) {
        const auto key = pending.back();
        pending.pop_back();
        const std::string path = ansi(file.hive.Path(key)).substr(kRoot.size() + 1);
        for (const auto& value : file.hive.Values(key))
            lines << Line(path, ansi(value.name), AnsiView::FromHive(file.format, value.value));
        pending.insert(pending.end(), file.hive.Subkeys(key).begin(), file.hive.Subkeys(key).end());
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The same from the registry itself.
void AddRegistryLines(const std::string& path, QByteArrayList& lines)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | kNativeView, &key) != ERROR_SUCCESS)
        return;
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
        lines << Line(path, std::string(name, length), RegistryValue{type, data});
    }
    std::vector<std::string> subkeys;
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        subkeys.emplace_back(name, length);
    }
    RegCloseKey(key);
    for (const auto& subkey : subkeys)
        AddRegistryLines(path + "\\" + subkey, lines);
}

QByteArrayList RegistryLines(const std::string& top)
{
    QByteArrayList lines;
    AddRegistryLines(top, lines);
    std::sort(lines.begin(), lines.end());
    return lines;
}

void DeleteKeys()
{
    for (const auto& key : kKeys)
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str());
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
        const QString saved = QDir::toNativeSeparators(folder.filePath("saved.reg"));
        QFile out(saved);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QByteArray::fromStdString(WriteRegFile(file)));
        out.close();
        QCOMPARE(RunRegedit({"/s", saved}), 0);

        for (const auto& key : kKeys) {
            const QByteArrayList expected = HiveLines(file, key);
            QVERIFY(!expected.isEmpty());
            QCOMPARE(RegistryLines(key), expected);

            const QString exported = QDir::toNativeSeparators(folder.filePath("exported.reg"));
            QCOMPARE(RunRegedit({"/e", exported, QString::fromStdString(kRoot + "\\" + key)}), 0);
            QFile in(exported);
            QVERIFY(in.open(QIODevice::ReadOnly));
            QCOMPARE(HiveLines(ParseRegFile(in.readAll().toStdString(), kRoot), key), expected);
        }
    }
};

QObject* NewTestRegeditImport()
{
    return new TestRegeditImport;
}

#include "TestRegeditImport.moc"
