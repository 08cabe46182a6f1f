// What only the hive file has: the file itself, its folder, its permissions and its neighbours.
#include "AccessorCases.h"
#include "HiveFileRegistry.h"
#include "TestSupport.h"
#include "Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

namespace {

constexpr gid_t kSharedGroup = 4242; // a group that only the test's unprivileged users are given
// Two members of that group, as administrators who share the record's folder.
constexpr unsigned kMember = 4201;
constexpr unsigned kOtherMember = 4202;

// A save through the accessor: a new value in an existing key.
void SaveAValue()
{
    auto registry = MachineAccessor();
    if (!registry->OpenKey("SOFTWARE\\Maker\\Key", false))
        throw ERegistryException("the key did not open for writing");
    registry->WriteString("Added", "x");
}

struct stat StatOf(const std::string& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info;
}

std::string Contents(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<unreadable>";
}

void WriteFile(const std::string& path, const std::string& text, mode_t mode)
{
    QFile file(QString::fromStdString(path));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.data(), static_cast<qint64>(text.size()));
    file.close();
    QCOMPARE(::chmod(path.c_str(), mode), 0);
}

// A save as one of the group's members, creating the key where it is missing: 0 when it stored the
// value; 1 when it was refused; 2 for an error that names the hive file, 3 for another.
int SaveAs(unsigned user, const std::string& hivePath)
{
    return RunUnprivileged(
        [&hivePath] {
            try {
                auto registry = MachineAccessor();
                if (!registry->OpenKey("SOFTWARE\\Maker\\Key", true))
                    return 1;
                registry->WriteString("Added", "x");
                return 0;
            } catch (const ERegistryException& error) {
                return error.Message().find(hivePath) != std::string::npos ? 2 : 3;
            }
        },
        {kSharedGroup}, user);
}

} // namespace

class TestHiveFileRegistry : public QObject {
    Q_OBJECT

    std::unique_ptr<HiveFixture> hive;

    std::string inFolder(const std::string& name) const { return hive->Folder() + "/" + name; }

    // The hive in a folder of root's that a group shares, as the package gives /etc/torvanel to its
    // administrators: set-group-ID and group-writable. The path of the hive file.
    std::string sharedHive() const
    {
        const auto folder = inFolder("shared");
        QDir().mkpath(QString::fromStdString(folder));
        ::chown(folder.c_str(), 0, kSharedGroup);
        ::chmod(folder.c_str(), 02775);
        const auto path = folder + "/HKEY_LOCAL_MACHINE.reg";
        SetMachineHiveFile(path);
        return path;
    }

private slots:
    void init() { hive = std::make_unique<HiveFixture>(); }
    void cleanup() { hive.reset(); }

    void otherRootsAreNotInTheHive()
    {
        hive->Write(kMakerHive);
        TRegistry registry; // HKEY_CURRENT_USER by default
        QVERIFY(!registry.KeyExists("SOFTWARE\\Maker\\Key"));
        QVERIFY_THROWS_EXCEPTION(ERegistryException, registry.CreateKey("SOFTWARE\\X"));
    }

    void createsTheFileAndItsFolder()
    {
        SetMachineHiveFile(inFolder("etc/torvanel/HKEY_LOCAL_MACHINE.reg"));
        auto registry = MachineAccessor();
        QVERIFY(registry->OpenKey("SOFTWARE\\New", true));
        registry->WriteString("V", "x");
        QCOMPARE(hive->Value("SOFTWARE\\New", "V")->data, std::string("x") + '\0');
        // Readable by every user of the program, as HKEY_LOCAL_MACHINE is.
        QCOMPARE(StatOf(inFolder("etc/torvanel/HKEY_LOCAL_MACHINE.reg")).st_mode & 07777, 0644u);
    }

    void saveKeepsModeAndLeavesNoTemporaryFiles()
    {
        hive->Write(kMakerHive);
        ::chmod(hive->Path().c_str(), 0640);
        SaveAValue();
        QCOMPARE(StatOf(hive->Path()).st_mode & 07777, 0640u);
        const auto entries = QDir(QString::fromStdString(hive->Folder())).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(entries, (QStringList{"HKEY_LOCAL_MACHINE.reg", "HKEY_LOCAL_MACHINE.reg.lock"}));
    }

    // What a save killed half way left behind goes with the next save; nothing else in the folder does.
    void leftoverTemporaryFilesAreRemoved()
    {
        hive->Write(kMakerHive);
        for (const char* name : {".HKEY_LOCAL_MACHINE.reg.aB3xZ9", ".HKEY_LOCAL_MACHINE.reg.keep", "other.reg"})
            QFile(QString::fromStdString(inFolder(name))).open(QIODevice::WriteOnly);
        SaveAValue();
        const auto entries = QDir(QString::fromStdString(hive->Folder())).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(entries, (QStringList{".HKEY_LOCAL_MACHINE.reg.keep", "HKEY_LOCAL_MACHINE.reg",
                                       "HKEY_LOCAL_MACHINE.reg.lock", "other.reg"}));
    }

    void concurrentSavesLoseNothing()
    {
        hive->Write(kMakerHive);
        constexpr int kWriters = 3;
        constexpr int kValuesEach = 25;
        std::vector<pid_t> children;
        for (int writer = 0; writer < kWriters; ++writer) {
            const pid_t child = ::fork();
            if (child == 0) {
                auto registry = MachineAccessor();
                if (!registry->OpenKey("SOFTWARE\\Maker\\Key", false))
                    ::_exit(1);
                for (int i = 0; i < kValuesEach; ++i)
                    registry->WriteString("w" + std::to_string(writer) + "_" + std::to_string(i), "x");
                ::_exit(0);
            }
            children.push_back(child);
        }
        for (const pid_t child : children) {
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        for (int writer = 0; writer < kWriters; ++writer) {
            for (int i = 0; i < kValuesEach; ++i)
                QVERIFY(hive->Value("SOFTWARE\\Maker\\Key", "w" + std::to_string(writer) + "_" + std::to_string(i)));
        }
        QVERIFY(hive->Value("SOFTWARE\\Maker\\Key", "Text"));
    }

    // A damaged file is reported, naming the file and the line, by a read and by a save alike, and
    // is never rewritten.
    void damagedFilesAreReportedAndKept_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("line");
        QTest::newRow("not a registry file") << QByteArray("\x7f"
                                                           "ELF\x02\x01",
                                                           6)
                                             << 1;
        QTest::newRow("a zero character")
            << QByteArray("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\K]\r\n\"v\"=\"\0\"\r\n", 42) << 4;
        QTest::newRow("malformed UTF-8 in Version 5.00")
            << QByteArray("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\\xCD\xBC\xCA\xE9]\r\n")
            << 3;
    }
    void damagedFilesAreReportedAndKept()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, line);
        hive->Write(content.toStdString());
        const auto message = "Registry file " + hive->Path() + " is damaged at line " + std::to_string(line);
        QCOMPARE(ErrorOf([] { MachineAccessor()->KeyExists("SOFTWARE"); }), message);
        QCOMPARE(ErrorOf([] { MachineAccessor()->CreateKey("SOFTWARE\\Torvanel"); }), message);
        QCOMPARE(ErrorOf([] { MachineAccessor()->OpenKey("SOFTWARE\\Torvanel", true); }), message);
        QCOMPARE(QByteArray::fromStdString(hive->Snapshot()), content);
    }

    // Neither path may hold anything but a regular file; what does is refused at once, by name.
    void nonRegularFilesAreRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("message");
        QTest::newRow("FIFO at the hive") << "hive fifo"
                                          << "Registry file %1 is a FIFO, not a regular file";
        QTest::newRow("directory at the hive") << "hive directory"
                                               << "Registry file %1 is a directory, not a regular file";
        QTest::newRow("link to a device at the hive") << "hive device"
                                                      << "Registry file %1 is a device, not a regular file";
        QTest::newRow("FIFO at the lock") << "lock fifo"
                                          << "Registry lock file %2 is a FIFO, not a regular file";
        QTest::newRow("link at the lock") << "lock link"
                                          << "Registry lock file %2 is a symbolic link";
    }
    void nonRegularFilesAreRefusedAtOnce()
    {
        QFETCH(QString, what);
        QFETCH(QString, message);
        const auto lockPath = hive->Path() + ".lock";
        const auto planted = inFolder("planted-by-someone-else");
        const bool atHive = what.startsWith("hive");
        if (!atHive)
            hive->Write(kMakerHive);
        const auto path = atHive ? hive->Path() : lockPath;
        if (what.endsWith("fifo"))
            QCOMPARE(::mkfifo(path.c_str(), 0666), 0);
        else if (what.endsWith("directory"))
            QVERIFY(QDir().mkpath(QString::fromStdString(path)));
        else if (what.endsWith("device"))
            QCOMPARE(::symlink("/dev/null", path.c_str()), 0);
        else
            QCOMPARE(::symlink(planted.c_str(), path.c_str()), 0);
        const auto expected = QString(message)
                                  .replace("%1", QString::fromStdString(hive->Path()))
                                  .replace("%2", QString::fromStdString(lockPath));

        if (atHive)
            QCOMPARE(QString::fromStdString(ErrorOf([] { MachineAccessor()->KeyExists("SOFTWARE"); })), expected);
        QCOMPARE(QString::fromStdString(ErrorOf(SaveAValue)), expected);
        QVERIFY(!QFile::exists(QString::fromStdString(planted)));
    }

    // A path that is a symbolic link is followed: the file it points at is replaced, the link stays.
    void symbolicLinksAreFollowed_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("to a file") << false;
        QTest::newRow("dangling") << true;
    }
    void symbolicLinksAreFollowed()
    {
        QFETCH(bool, dangling);
        QVERIFY(QDir().mkpath(QString::fromStdString(inFolder("real"))));
        const auto target = inFolder("real/hive.reg");
        if (!dangling) {
            hive->Write(kMakerHive);
            QVERIFY(QFile::rename(QString::fromStdString(hive->Path()), QString::fromStdString(target)));
        }
        QCOMPARE(::symlink("real/hive.reg", hive->Path().c_str()), 0);
        auto registry = MachineAccessor();
        QVERIFY(registry->OpenKey("SOFTWARE\\Maker\\Key", true));
        registry->WriteString("Added", "x");
        struct stat link {};
        QCOMPARE(::lstat(hive->Path().c_str(), &link), 0);
        QVERIFY(S_ISLNK(link.st_mode));
        QCOMPARE(hive->Value("SOFTWARE\\Maker\\Key", "Added")->data, std::string("x") + '\0');
        QCOMPARE(hive->Value("SOFTWARE\\Maker\\Key", "Text").has_value(), !dangling);
        QVERIFY(QFile::exists(QString::fromStdString(target + ".lock")));
    }

    // A symbolic link that someone else could have planted is never followed, and nothing is made or
    // replaced where it points: a save by root refuses, naming the hive file.
    void untrustedLinksAreNotFollowed_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("a member's link to a folder that does not exist") << "missing folder";
        QTest::newRow("a member's link to a file of root's") << "root's file";
        QTest::newRow("root's link into a folder a member owns") << "member's folder";
    }
    void untrustedLinksAreNotFollowed()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to act as the group's members");
        QFETCH(QString, planted);
        const auto hivePath = sharedHive();
        const auto elsewhere = inFolder("elsewhere");
        QVERIFY(QDir().mkpath(QString::fromStdString(elsewhere)));
        std::string target = elsewhere + "/new/folders/hive.reg";
        if (planted == "root's file") {
            target = elsewhere + "/roots.conf";
            WriteFile(target, "root's own text", 0644);
        } else if (planted == "member's folder") {
            QCOMPARE(::chown(elsewhere.c_str(), kMember, kMember), 0);
            target = elsewhere + "/hive.reg";
            WriteFile(target, kMakerHive, 0666);
        }
        if (planted == "member's folder")
            QCOMPARE(::symlink(target.c_str(), hivePath.c_str()), 0);
        else
            QCOMPARE(
                RunUnprivileged([&] { return ::symlink(target.c_str(), hivePath.c_str()); }, {kSharedGroup}, kMember),
                0);
        const auto before = Contents(target);

        const auto error = ErrorOf(SaveAValue);
        QVERIFY2(error.find("Registry file " + hivePath + ": a symbolic link on its way is not followed") == 0,
                 error.c_str());
        QCOMPARE(Contents(target), before);
        QVERIFY(!QFile::exists(QString::fromStdString(target + ".lock")));
        QVERIFY(!QDir(QString::fromStdString(elsewhere + "/new")).exists());
    }

    // A member's link at the hive points now at a hive file, now at a file of root's, again and
    // again, while root saves: root's file is never touched, whatever the timing.
    void aRacedLinkNeverReachesRootsFile()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to act as the group's members");
        const auto hivePath = sharedHive();
        const auto real = inFolder("shared/real.reg");
        WriteFile(real, kMakerHive, 0664);
        const auto victim = inFolder("roots.conf");
        WriteFile(victim, "root's own text", 0644);
        const auto repoint = [&hivePath](const std::string& target) {
            const auto fresh = hivePath + ".new";
            ::unlink(fresh.c_str());
            ::symlink(target.c_str(), fresh.c_str());
            ::rename(fresh.c_str(), hivePath.c_str());
        };
        QCOMPARE(RunUnprivileged([&] { return repoint(real), 0; }, {kSharedGroup}, kMember), 0);
        const pid_t flipper = StartUnprivileged(
            [&] {
                for (;;) {
                    repoint(victim);
                    ::usleep(50);
                    repoint(real);
                    ::usleep(50);
                }
                return 0;
            },
            {kSharedGroup}, kMember);
        QVERIFY(flipper > 0);
        for (int attempt = 0; attempt < 300; ++attempt)
            ErrorOf(SaveAValue);
        ::kill(flipper, SIGKILL);
        ::waitpid(flipper, nullptr, 0);
        QCOMPARE(Contents(victim), std::string("root's own text"));
        QCOMPARE(Contents(real), kMakerHive);
    }

    // A hive that the saver may write but not read is no empty hive: replacing it would lose
    // everything else it holds, so the save is refused with an error that names it.
    void aHiveThatMayNotBeReadIsNeverReplaced()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to act as the group's members");
        const auto hivePath = sharedHive();
        WriteFile(hivePath, kMakerHive, 0620);
        QCOMPARE(::chown(hivePath.c_str(), 0, kSharedGroup), 0);
        QCOMPARE(SaveAs(kMember, hivePath), 2);
        QCOMPARE(Contents(hivePath), kMakerHive);
    }

    // The lock file takes the record's mode whatever the umask of whoever made it, so that every
    // member of the group can still save after another one did.
    void theLockServesTheWholeGroupWhateverTheUmask()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to act as the group's members");
        const auto hivePath = sharedHive();
        const mode_t umask = ::umask(077); // the child inherits it
        const int first = SaveAs(kMember, hivePath);
        ::umask(umask);
        QCOMPARE(first, 0);
        QCOMPARE(StatOf(hivePath + ".lock").st_mode & 07777, 0664u);
        QCOMPARE(SaveAs(kOtherMember, hivePath), 0);
        QVERIFY(hive->Value("SOFTWARE\\Maker\\Key", "Added"));
    }

    // A member of the file's group may save, and the file stays the group's: the rest of the group
    // can still read and save it. A file that the folder's group is to share starts group-writable.
    void savesKeepTheGroup()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to hand files to a group");
        const auto folder = inFolder("shared");
        sharedHive();

        const auto saveAs = [](const char* name) {
            return RunUnprivileged(
                [name] {
                    auto registry = MachineAccessor();
                    if (!registry->OpenKey("SOFTWARE\\Maker\\Key", true))
                        return 1;
                    registry->WriteString(name, "x");
                    return 0;
                },
                {kSharedGroup});
        };
        QCOMPARE(saveAs("first"), 0); // creates the file
        const auto created = StatOf(folder + "/HKEY_LOCAL_MACHINE.reg");
        QCOMPARE(created.st_gid, kSharedGroup);
        QCOMPARE(created.st_mode & 07777, 0664u);

        QCOMPARE(::chown((folder + "/HKEY_LOCAL_MACHINE.reg").c_str(), 0, kSharedGroup), 0); // root's file now
        QCOMPARE(saveAs("second"), 0);
        const auto saved = StatOf(folder + "/HKEY_LOCAL_MACHINE.reg");
        QCOMPARE(saved.st_gid, kSharedGroup);
        QCOMPARE(saved.st_mode & 07777, 0664u);
        QVERIFY(hive->Value("SOFTWARE\\Maker\\Key", "first"));
        QVERIFY(hive->Value("SOFTWARE\\Maker\\Key", "second"));
    }

    // What a refused save tells the administrator: who may write the record as the modes stand, and
    // the owners and modes themselves. Owners are root unless a row gives the folder's.
    void whoMayChangeFollowsTheModes_data()
    {
        QTest::addColumn<unsigned>("folderOwner");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("fileMode"); // -1: no file
        QTest::addColumn<QString>("writers");
        QTest::addColumn<QString>("modes");
        QTest::newRow("the group's folder and record") << 0u << 02775 << 0664 << "root and the group 4242"
                                                       << "root:4242 2775, the file root:4242 0664";
        QTest::newRow("a record the group may not write") << 0u << 02775 << 0644 << "root only"
                                                          << "root:4242 2775, the file root:4242 0644";
        QTest::newRow("no record yet in the group's folder") << 0u << 02775 << -1 << "root and the group 4242"
                                                             << "root:4242 2775, the file does not exist yet";
        QTest::newRow("a folder the group may not write") << 0u << 0755 << 0664 << "root only"
                                                          << "root:4242 0755, the file root:4242 0664";
        QTest::newRow("a user's own folder") << kMember << 0755 << 0644 << "root and the user 4201"
                                             << "4201:4242 0755, the file 4201:4242 0644";
        QTest::newRow("open to everyone") << 0u << 0777 << 0666 << "everyone"
                                          << "root:4242 0777, the file root:4242 0666";
    }
    void whoMayChangeFollowsTheModes()
    {
        QFETCH(unsigned, folderOwner);
        QFETCH(int, folderMode);
        QFETCH(int, fileMode);
        QFETCH(QString, writers);
        QFETCH(QString, modes);
        if (::geteuid() != 0)
            QSKIP("needs root to hand files to other users and groups");
        const auto folder = inFolder("shared");
        const auto path = sharedHive();
        if (fileMode >= 0) {
            WriteFile(path, kMakerHive, static_cast<mode_t>(fileMode));
            QCOMPARE(::chown(path.c_str(), folderOwner, kSharedGroup), 0);
        }
        QCOMPARE(::chown(folder.c_str(), folderOwner, kSharedGroup), 0);
        QCOMPARE(::chmod(folder.c_str(), static_cast<mode_t>(folderMode)), 0);
        QCOMPARE(QString::fromStdString(MachineRegistry().WhoMayChange()),
                 QString::fromStdString(path) + " may be written by " + writers + "; the folder " +
                     QString::fromStdString(folder) + " is " + modes);
    }
};

QObject* NewTestHiveFileRegistry()
{
    return new TestHiveFileRegistry;
}

#include "TestHiveFileRegistry.moc"
