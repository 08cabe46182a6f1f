#pragma once

#include "RegFile.h"
#include "Registry.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <functional>
#include <optional>
#include <string>

// HKEY_LOCAL_MACHINE kept in one registry file, in either export format of the Windows registry
// editor, seen as the ANSI registry functions see the registry.
//
// Access follows the file system: a key opens for reading when the file can be read, and for writing
// or creating when the file (or, while it does not exist, its folder) can be written. A missing file
// is an empty hive; a file that may not be read is one too, as a key the user may not open.
//
// A file that is damaged, cannot be read whole, or is not a regular file raises ERegistryException
// naming the file; it is never taken for an empty hive and never rewritten. A path that is a symbolic
// link is followed. Every change re-reads the file under an exclusive lock and replaces it whole,
// keeping its format, encoding, mode, owner (or at least group) and everything other programs keep in
// it, so a crash or a concurrent save never leaves a truncated or mixed file.
//
// The file is parsed once for as long as it stays as it was: reads and saves reuse the parsed hive
// while the file's identity, size and times are unchanged.
class HiveFileRegistry : public RegistryBackend {
public:
    explicit HiveFileRegistry(std::string path);

    void SetPath(std::string path);

    std::unique_ptr<RegistryKeyHandle> OpenKey(RegistryRoot root, const std::string& path,
                                               std::uint32_t access) override;
    std::unique_ptr<RegistryKeyHandle> CreateKey(RegistryRoot root, const std::string& path,
                                                 std::uint32_t access) override;

    // The file as it is now, valid until the next call; null when it is missing or may not be read.
    const RegFile* Load();
    // Applies a change under the lock and saves the result when the change says it changed anything.
    // False when the file may not be written or cannot be saved, or the change itself fails.
    bool Modify(const std::function<bool(RegFile& file, bool& changed)>& change);
    // Whether this process may replace the file that the hive path's links end at.
    bool MayWrite(const std::string& target) const;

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

    std::optional<Stamp> Save(const std::string& target, const RegFile& file) const;

    std::string path_;
    std::optional<Parsed> parsed_;
};

// Points the process's HKEY_LOCAL_MACHINE at another hive file. The program keeps the file fixed
// when it is built; tests hand in their own.
void SetMachineHiveFile(const std::string& path);
