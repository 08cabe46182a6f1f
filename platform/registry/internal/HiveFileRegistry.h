#pragma once

#include "HiveLocation.h"
#include "RegFile.h"
#include "Registry.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// HKEY_LOCAL_MACHINE kept in one registry file, in either export format of the Windows registry
// editor, seen as the ANSI registry functions see the registry.
//
// Access follows the file system: a key opens for reading when the file can be read, and for writing
// or creating when the file (or, while it does not exist, its folder) can be written, along with the
// folder itself, where saves rename the new file into place. A missing file is an empty hive; a file
// that may not be read is one too, as a key the user may not open, but it is never replaced.
//
// A file that is damaged, cannot be read whole, or is not a regular file raises ERegistryException
// naming the file; it is never taken for an empty hive and never rewritten. Symbolic links on the
// path are followed only as HiveLocation allows. Every change re-reads the file under an exclusive
// lock and replaces it whole, keeping its format, encoding, mode, owner (or at least group) and
// everything other programs keep in it, so a crash or a concurrent save never leaves a truncated or
// mixed file; changes made as one change (AsOneChange) replace it once.
//
// The file is parsed once for as long as it stays as it was: reads and saves reuse the parsed hive
// while the file's identity, size and times are unchanged.
class HiveFileRegistry : public RegistryBackend {
public:
    explicit HiveFileRegistry(std::string path);
    ~HiveFileRegistry() override;

    void SetPath(std::string path);

    std::unique_ptr<RegistryKeyHandle> OpenKey(RegistryRoot root, const std::string& path,
                                               std::uint32_t access) override;
    std::unique_ptr<RegistryKeyHandle> CreateKey(RegistryRoot root, const std::string& path,
                                                 std::uint32_t access) override;
    void AsOneChange(const std::function<void()>& changes) override;
    // The file's path.
    std::string Where() const override { return path_; }
    // Who may replace the file: root, and its owner, its group or everyone where the modes of the file
    // and its folder let them; then the owner, group and mode of both.
    std::string WhoMayChange() const override;

    // The file as it is now, valid until the next call; null when it is missing or may not be read.
    const RegFile* Load();
    // Applies a change under the lock and saves the result when the change says it changed anything
    // (inside AsOneChange: once, at its end). False when the file may not be written or cannot be
    // saved, or the change itself fails.
    bool Modify(const std::function<bool(RegFile& file, bool& changed)>& change);
    // Whether this process may replace the file.
    bool MayWrite() const;

private:
    // What tells one state of the file from another.
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};

        static Stamp Of(const struct stat& info);
        friend bool operator==(const Stamp& a, const Stamp& b)
        {
            const auto same = [](const timespec& x, const timespec& y) {
                return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
            };
            return a.device == b.device && a.inode == b.inode && a.size == b.size && same(a.modified, b.modified) &&
                   same(a.changed, b.changed);
        }
    };
    struct Parsed {
        Stamp stamp;
        RegFile file;
    };
    // The file held under the lock while a change is being made.
    struct Held;

    std::optional<Held> Hold();
    void Commit(Held& held);

    std::string path_;
    std::optional<Parsed> parsed_;
    // Inside AsOneChange: whether it is running, and once the first change took the lock, what it holds.
    bool batching_ = false;
    std::unique_ptr<Held> held_;
};

// Points the process's HKEY_LOCAL_MACHINE at another hive file. The program keeps the file fixed
// when it is built; tests hand in their own.
void SetMachineHiveFile(const std::string& path);
