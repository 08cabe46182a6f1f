#include "HiveFileRegistry.h"

#include "Exceptions.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr const char* kRootName = "HKEY_LOCAL_MACHINE";
constexpr std::uint32_t kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | 0x00010000 /* DELETE */ |
                                       0x00040000 /* WRITE_DAC */ | 0x00080000 /* WRITE_OWNER */;
// Far beyond any hive this program shares; a larger file is refused rather than read into memory.
constexpr off_t kMaxFileSize = 64 << 20;
constexpr auto kLockWait = std::chrono::seconds(10);
constexpr std::string_view kTemporaryLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

[[noreturn]] void Fail(const std::string& what)
{
    throw ERegistryException(what);
}

std::string FileName(const std::string& path)
{
    return "Registry file " + path;
}

const char* KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a plain file";
}

void RequireRegularFile(const std::string& name, mode_t mode)
{
    if (!S_ISREG(mode))
        Fail(name + " is " + KindOf(mode) + ", not a regular file");
}

// What one read of the file gave.
struct FileRead {
    enum class Outcome { Missing, Unreadable, Read } outcome = Outcome::Missing;
    std::string bytes;
    struct stat status {};
};

// The file's bytes. A file that is not a regular file, is too large or cannot be read through is an
// error, named as the path was given; one that is missing or that this user may not read is said to
// be so.
FileRead ReadWhole(const HiveLocation& location, const std::string& givenPath)
{
    FileRead read;
    const auto fail = [&](const std::string& why) { Fail(FileName(givenPath) + why); };
    const auto status = location.Status();
    if (!status)
        return read;
    RequireRegularFile(FileName(givenPath), status->st_mode);
    // Without blocking and without following a link, so that whatever replaced the file since cannot
    // hold the read or send it elsewhere.
    UniqueFd fd(::openat(location.Folder(), location.Name().c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.IsOpen()) {
        if (errno == ENOENT)
            return read;
        if (errno == EACCES) {
            read.outcome = FileRead::Outcome::Unreadable;
            return read;
        }
        if (errno == ELOOP)
            fail(" became a symbolic link while being read");
        fail(std::string(" cannot be read: ") + std::strerror(errno));
    }
    if (::fstat(fd.Get(), &read.status) != 0)
        fail(std::string(" cannot be read: ") + std::strerror(errno));
    RequireRegularFile(FileName(givenPath), read.status.st_mode);
    if (read.status.st_size > kMaxFileSize)
        fail(" is too large to be a registry file");
    read.bytes.reserve(static_cast<std::size_t>(read.status.st_size));
    char buffer[65536];
    for (;;) {
        const auto count = ::read(fd.Get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            fail(std::string(" cannot be read: ") + std::strerror(errno));
        if (count == 0)
            break;
        read.bytes.append(buffer, static_cast<std::size_t>(count));
        if (read.bytes.size() > static_cast<std::size_t>(kMaxFileSize))
            fail(" is too large to be a registry file");
    }
    read.outcome = FileRead::Outcome::Read;
    return read;
}

// The mode a save gives the file: the old file's, and for a new file one that every user of the
// program may read and, in a folder that passes its group on (set-group-ID) and lets that group
// write, the group may write too.
mode_t ModeFor(const HiveLocation& location)
{
    if (const auto status = location.Status())
        return status->st_mode & 07777;
    struct stat folder {};
    mode_t mode = 0644;
    if (::fstat(location.Folder(), &folder) == 0 && (folder.st_mode & S_ISGID) && (folder.st_mode & S_IWGRP))
        mode |= S_IWGRP;
    return mode;
}

// Holds an exclusive lock on the lock file beside the hive for as long as it lives. The lock file is
// opened without following links and without blocking, and must be a regular file, so that nothing
// planted at its path can be created elsewhere or hold a save for ever. It gets the record's own mode
// whatever the umask, so that everyone who may save can open it after whoever made it.
class FileLock {
public:
    FileLock(const HiveLocation& location, mode_t mode)
    {
        const auto name = location.Name() + ".lock";
        const auto path = location.Path() + ".lock";
        const auto fail = [&](const std::string& why) { Fail("Registry lock file " + path + why); };
        const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        const mode_t lockMode = mode & 0666;
        fd_ = UniqueFd(::openat(location.Folder(), name.c_str(), flags | O_CREAT | O_EXCL, lockMode));
        const bool created = fd_.IsOpen();
        if (!created && errno == EEXIST)
            fd_ = UniqueFd(::openat(location.Folder(), name.c_str(), flags));
        if (!fd_.IsOpen()) {
            if (errno == ELOOP)
                fail(" is a symbolic link");
            fail(std::string(" cannot be opened: ") + std::strerror(errno));
        }
        struct stat info {};
        if (::fstat(fd_.Get(), &info) != 0)
            fail(std::string(" cannot be opened: ") + std::strerror(errno));
        RequireRegularFile("Registry lock file " + path, info.st_mode);
        if ((info.st_mode & 07777) != lockMode && (created || info.st_uid == ::geteuid() || ::geteuid() == 0))
            ::fchmod(fd_.Get(), lockMode);
        const auto until = std::chrono::steady_clock::now() + kLockWait;
        while (::flock(fd_.Get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR)
                fail(std::string(" cannot be locked: ") + std::strerror(errno));
            if (std::chrono::steady_clock::now() > until)
                fail(" is held by another program");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    UniqueFd fd_;
};

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const auto written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A save writes the new file as ".NAME.XXXXXX" beside the file NAME, and renames it.
std::string TemporaryPrefix(const HiveLocation& location)
{
    return "." + location.Name() + ".";
}

bool IsTemporaryName(std::string_view name, std::string_view prefix)
{
    return name.size() == prefix.size() + 6 && name.starts_with(prefix) &&
           name.substr(prefix.size()).find_first_not_of(kTemporaryLetters) == std::string_view::npos;
}

// A new file that is removed again unless it has been kept.
class TemporaryFile {
public:
    explicit TemporaryFile(const HiveLocation& location) : folder_(location.Folder())
    {
        static std::mt19937 random(std::random_device{}());
        std::uniform_int_distribution<std::size_t> letter(0, kTemporaryLetters.size() - 1);
        for (int attempt = 0; attempt < 100 && !fd_.IsOpen(); ++attempt) {
            name_ = TemporaryPrefix(location);
            for (int i = 0; i < 6; ++i)
                name_ += kTemporaryLetters[letter(random)];
            fd_ = UniqueFd(::openat(folder_, name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!fd_.IsOpen() && errno != EEXIST)
                break;
        }
        created_ = fd_.IsOpen();
    }
    ~TemporaryFile()
    {
        if (!kept_ && created_)
            ::unlinkat(folder_, name_.c_str(), 0);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& Name() const { return name_; }
    UniqueFd& Fd() { return fd_; }
    void Keep() { kept_ = true; }

private:
    int folder_;
    std::string name_;
    UniqueFd fd_;
    bool created_ = false;
    bool kept_ = false;
};

// Temporary files of saves that were killed half way: the only files in the folder named as a save
// names them. Called under the lock, so no other save is writing one.
void RemoveLeftoverTemporaries(const HiveLocation& location)
{
    const int listing = ::openat(location.Folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(listing), ::closedir);
    if (!entries) {
        ::close(listing);
        return;
    }
    const auto prefix = TemporaryPrefix(location);
    while (const dirent* entry = ::readdir(entries.get())) {
        struct stat info {};
        if (IsTemporaryName(entry->d_name, prefix) &&
            ::fstatat(location.Folder(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            ::unlinkat(location.Folder(), entry->d_name, 0);
    }
}

// Whether the folders of the path as given, where missing, may be made by this user: the nearest one
// that exists may be written.
bool MayCreateFolders(const std::string& path)
{
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    while (!std::filesystem::exists(folder, error)) {
        if (!folder.has_parent_path() || folder.parent_path() == folder)
            return false;
        folder = folder.parent_path();
    }
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

class HiveFileKey : public RegistryKeyHandle {
public:
    HiveFileKey(HiveFileRegistry& registry, std::string path, std::uint32_t access)
        : registry_(registry), path_(std::move(path)), access_(access)
    {}

    std::optional<RegistryValueInfo> QueryValueInfo(const std::string& name) override
    {
        const auto value = QueryValue(name);
        if (!value)
            return std::nullopt;
        return RegistryValueInfo{value->type, value->data.size()};
    }

    std::optional<RegistryValue> QueryValue(const std::string& name) override
    {
        if ((access_ & KEY_QUERY_VALUE) == 0)
            return std::nullopt;
        const RegFile* file = registry_.Load();
        if (file == nullptr)
            return std::nullopt;
        const auto key = Find(*file);
        const auto valueName = AnsiView::Name(file->format, name);
        const RegistryValue* value = key && valueName ? file->hive.FindValue(*key, *valueName) : nullptr;
        if (value == nullptr)
            return std::nullopt;
        return AnsiView::FromHive(file->format, *value);
    }

    bool SetValue(const std::string& name, const RegistryValue& value) override
    {
        if ((access_ & KEY_SET_VALUE) == 0)
            return false;
        return registry_.Modify([&](RegFile& file, bool& changed) {
            const auto key = Find(file);
            const auto valueName = AnsiView::Name(file.format, name);
            return key && valueName &&
                   file.hive.SetValue(*key, *valueName, AnsiView::ToHive(file.format, value), &changed);
        });
    }

private:
    std::optional<Hive::KeyId> Find(const RegFile& file) const
    {
        const auto path = AnsiView::Name(file.format, path_);
        return path ? file.hive.FindPath(*path) : std::nullopt;
    }

    HiveFileRegistry& registry_;
    std::string path_;
    std::uint32_t access_;
};

} // namespace

HiveFileRegistry::Stamp HiveFileRegistry::Stamp::Of(const struct stat& info)
{
    return Stamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

struct HiveFileRegistry::Held {
    HiveLocation location;
    FileLock lock;
    std::optional<struct stat> original; // the file as it was read under the lock; empty: there was none
    RegFile file;
    bool changed = false;
};

HiveFileRegistry::HiveFileRegistry(std::string path) : path_(std::move(path)) {}

HiveFileRegistry::~HiveFileRegistry() = default;

void HiveFileRegistry::SetPath(std::string path)
{
    path_ = std::move(path);
    parsed_.reset();
}

const RegFile* HiveFileRegistry::Load()
{
    if (held_)
        return &held_->file;
    const auto location = HiveLocation::Resolve(path_, false);
    if (!location) {
        parsed_.reset();
        return nullptr;
    }
    const auto status = location->Status();
    if (status && S_ISREG(status->st_mode) && parsed_ && parsed_->stamp == Stamp::Of(*status))
        return &parsed_->file;
    parsed_.reset();
    auto read = ReadWhole(*location, path_);
    if (read.outcome != FileRead::Outcome::Read)
        return nullptr;
    try {
        parsed_.emplace(Parsed{Stamp::Of(read.status), ParseRegFile(read.bytes, kRootName)});
    } catch (const RegFileError& error) {
        Fail(FileName(path_) + " is damaged at line " + std::to_string(error.Line()));
    }
    return &parsed_->file;
}

bool HiveFileRegistry::MayWrite() const
{
    if (const auto location = HiveLocation::Resolve(path_, false))
        return location->MayReplace();
    return MayCreateFolders(path_);
}

// Takes the lock and reads the file under it, as the change will be made to it: empty when this user
// may not replace the file.
std::optional<HiveFileRegistry::Held> HiveFileRegistry::Hold()
{
    // What the file is and whether it parses comes before whether it may be written, so that a
    // damaged or misplaced file is reported as that, not as a missing right.
    Load();
    auto location = HiveLocation::Resolve(path_, false);
    if (!location) {
        if (!MayCreateFolders(path_))
            return std::nullopt;
        location = HiveLocation::Resolve(path_, true);
        if (!location)
            Fail(FileName(path_) + " cannot be saved: a folder on its way is missing and may not be made there, "
                                   "or is no folder");
    }
    if (!location->MayReplace())
        return std::nullopt;
    FileLock lock(*location, ModeFor(*location));
    RemoveLeftoverTemporaries(*location);
    auto read = ReadWhole(*location, path_);
    if (read.outcome == FileRead::Outcome::Unreadable)
        Fail(FileName(path_) + " may not be read by this user, so it is not replaced: a save would "
                               "lose everything else it holds");
    Held held{std::move(*location), std::move(lock), std::nullopt, EmptyRegFile(kRootName)};
    if (read.outcome == FileRead::Outcome::Read) {
        held.original = read.status;
        if (parsed_ && parsed_->stamp == Stamp::Of(read.status)) {
            held.file = std::move(parsed_->file);
        } else {
            try {
                held.file = ParseRegFile(read.bytes, kRootName);
            } catch (const RegFileError& error) {
                Fail(FileName(path_) + " is damaged at line " + std::to_string(error.Line()));
            }
        }
    }
    parsed_.reset(); // the hive is changed in place; it is kept again only once saved
    return held;
}

bool HiveFileRegistry::Modify(const std::function<bool(RegFile& file, bool& changed)>& change)
{
    if (held_) {
        bool changed = false;
        if (!change(held_->file, changed))
            return false;
        held_->changed = held_->changed || changed;
        return true;
    }
    auto held = Hold();
    if (!held)
        return false;
    bool changed = false;
    if (!change(held->file, changed))
        return false;
    held->changed = changed || !held->original;
    if (batching_) {
        held_ = std::make_unique<Held>(std::move(*held));
        return true;
    }
    Commit(*held);
    return true;
}

void HiveFileRegistry::AsOneChange(const std::function<void()>& changes)
{
    if (batching_) {
        changes();
        return;
    }
    batching_ = true;
    try {
        changes();
    } catch (...) {
        batching_ = false;
        held_.reset();
        throw;
    }
    batching_ = false;
    const auto held = std::move(held_);
    if (held)
        Commit(*held);
}

// Writes the whole file beside the old one, flushes it and renames it over the old one, keeping the
// old file's mode and owner, or at least its group where the owner cannot be kept (a save by another
// member of the group). The file replaced is the one that was read: when something else has taken
// its place since, nothing is saved.
void HiveFileRegistry::Commit(Held& held)
{
    if (!held.changed) {
        parsed_.emplace(Parsed{Stamp::Of(*held.original), std::move(held.file)});
        return;
    }
    const auto& location = held.location;
    const auto fail = [&](const std::string& why) { Fail(FileName(path_) + " could not be saved: " + why); };
    TemporaryFile temporary(location);
    const int fd = temporary.Fd().Get();
    if (!temporary.Fd().IsOpen() || !WriteAll(fd, WriteRegFile(held.file)))
        fail(std::strerror(errno));
    const auto& old = held.original;
    if (old && (old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
        ::fchown(fd, old->st_uid, old->st_gid) != 0) {
        // Not the owner and not root: keep the group, which a member of it may give.
        [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), old->st_gid);
    }
    if (::fchmod(fd, ModeFor(location)) != 0 || ::fsync(fd) != 0 || !temporary.Fd().Close())
        fail(std::strerror(errno));
    const auto now = location.Status();
    if (now.has_value() != old.has_value() || (now && (now->st_dev != old->st_dev || now->st_ino != old->st_ino)))
        fail("it was replaced by another file while being saved");
    if (::renameat(location.Folder(), temporary.Name().c_str(), location.Folder(), location.Name().c_str()) != 0)
        fail(std::strerror(errno));
    temporary.Keep();
    ::fsync(location.Folder());
    const auto saved = location.Status();
    if (!saved)
        fail("it is gone after being saved");
    parsed_.emplace(Parsed{Stamp::Of(*saved), std::move(held.file)});
}

std::unique_ptr<RegistryKeyHandle> HiveFileRegistry::OpenKey(RegistryRoot root, const std::string& path,
                                                             std::uint32_t access)
{
    if (root != RegistryRoot::LocalMachine)
        return nullptr;
    const RegFile* file = Load();
    if (file == nullptr || ((access & kWriteRights) != 0 && !held_ && !MayWrite()))
        return nullptr;
    const auto nativePath = AnsiView::Name(file->format, path);
    if (!nativePath || !file->hive.FindPath(*nativePath))
        return nullptr;
    return std::make_unique<HiveFileKey>(*this, path, access);
}

std::unique_ptr<RegistryKeyHandle> HiveFileRegistry::CreateKey(RegistryRoot root, const std::string& path,
                                                               std::uint32_t access)
{
    if (root != RegistryRoot::LocalMachine)
        return nullptr;
    const bool created = Modify([&](RegFile& file, bool& changed) {
        const auto nativePath = AnsiView::Name(file.format, path);
        return nativePath && file.hive.CreatePath(*nativePath, &changed).has_value();
    });
    if (!created)
        return nullptr;
    return std::make_unique<HiveFileKey>(*this, path, access);
}

namespace {

std::string UserName(uid_t uid)
{
    const passwd* user = ::getpwuid(uid);
    return user != nullptr ? user->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid)
{
    const group* found = ::getgrgid(gid);
    return found != nullptr ? found->gr_name : std::to_string(gid);
}

// "owner:group mode", the mode in octal with its special bits, as ls and chmod write them.
std::string Ownership(const struct stat& info)
{
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return UserName(info.st_uid) + ":" + GroupName(info.st_gid) + " " + mode;
}

} // namespace

std::string HiveFileRegistry::WhoMayChange() const
{
    const std::string folder = std::filesystem::path(path_).parent_path().string();
    struct stat folderInfo {};
    if (::stat(folder.c_str(), &folderInfo) != 0)
        return path_ + " may be written once its folder " + folder + " exists";
    struct stat fileInfo {};
    const bool exists = ::stat(path_.c_str(), &fileInfo) == 0;
    // A save makes a new file in the folder and renames it over the old one, so it needs both.
    const auto allowed = [&](mode_t folderBits, mode_t fileBits, bool sameOnBoth) {
        return (folderInfo.st_mode & folderBits) == folderBits &&
               (!exists || ((fileInfo.st_mode & fileBits) != 0 && sameOnBoth));
    };
    std::vector<std::string> writers = {"root"};
    if (folderInfo.st_uid != 0 && allowed(S_IWUSR | S_IXUSR, S_IWUSR, fileInfo.st_uid == folderInfo.st_uid))
        writers.push_back("the user " + UserName(folderInfo.st_uid));
    if (allowed(S_IWGRP | S_IXGRP, S_IWGRP, fileInfo.st_gid == folderInfo.st_gid))
        writers.push_back("the group " + GroupName(folderInfo.st_gid));
    if (allowed(S_IWOTH | S_IXOTH, S_IWOTH, true))
        writers = {"everyone"};
    std::string who = writers.size() == 1 && writers[0] == "root" ? "root only" : writers[0];
    for (std::size_t i = 1; i < writers.size(); ++i)
        who += (i + 1 == writers.size() ? " and " : ", ") + writers[i];
    return path_ + " may be written by " + who + "; the folder " + folder + " is " + Ownership(folderInfo) +
           (exists ? ", the file " + Ownership(fileInfo) : ", the file does not exist yet");
}

namespace {
HiveFileRegistry& MachineHive()
{
    static HiveFileRegistry hive(REGISTRY_HIVE_FILE);
    return hive;
}
} // namespace

RegistryBackend& MachineRegistry()
{
    return MachineHive();
}

void SetMachineHiveFile(const std::string& path)
{
    MachineHive().SetPath(path);
}
