#include "HiveFileRegistry.h"

#include "Exceptions.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

constexpr const char* kRootName = "HKEY_LOCAL_MACHINE";
constexpr std::uint32_t kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | 0x00010000 /* DELETE */ |
                                       0x00040000 /* WRITE_DAC */ | 0x00080000 /* WRITE_OWNER */;
// Far beyond any hive this program shares; a larger file is refused rather than read into memory.
constexpr off_t kMaxFileSize = 64 << 20;
constexpr int kMaxLinks = 40;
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

class UniqueFd {
public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Close(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Get() const { return fd_; }
    bool Close()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// Holds an exclusive lock on the lock file beside the hive for as long as it lives. The lock file is
// opened without following links and without blocking, and must be a regular file, so that nothing
// planted at its path can be created elsewhere or hold a save for ever.
class FileLock {
public:
    explicit FileLock(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644))
    {
        const std::string name = "Registry lock file " + path;
        if (!fd_.IsOpen()) {
            if (errno == ELOOP)
                Fail(name + " is a symbolic link");
            return; // may not be created: the save is refused like any other missing right
        }
        struct stat info {};
        if (::fstat(fd_.Get(), &info) != 0)
            return;
        RequireRegularFile(name, info.st_mode);
        const auto until = std::chrono::steady_clock::now() + kLockWait;
        while (::flock(fd_.Get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR)
                return;
            if (std::chrono::steady_clock::now() > until)
                Fail(name + " is held by another program");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        held_ = true;
    }
    bool Held() const { return held_; }

private:
    UniqueFd fd_;
    bool held_ = false;
};

// A new file that is removed again unless it has been kept.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string pathTemplate)
        : path_(std::move(pathTemplate)), fd_(::mkostemp(path_.data(), O_CLOEXEC))
    {}
    ~TemporaryFile()
    {
        if (!kept_ && fd_.IsOpen())
            ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& Path() const { return path_; }
    UniqueFd& Fd() { return fd_; }
    void Keep() { kept_ = true; }

private:
    std::string path_;
    UniqueFd fd_;
    bool kept_ = false;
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

std::string FolderOf(const std::string& path)
{
    const auto folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

// The path with every symbolic link at its end followed, so that a save replaces the file a link
// points at and keeps the link; a dangling link gives the path of the file to create.
std::string FollowLinks(std::string path)
{
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX), '\0');
        const auto length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0)
            return path;
        target.resize(static_cast<std::size_t>(length));
        path = target.starts_with('/') ? target : FolderOf(path) + "/" + target;
    }
    Fail(FileName(path) + " is behind too many symbolic links");
}

bool MayWriteFolder(std::filesystem::path folder)
{
    std::error_code error;
    while (!std::filesystem::exists(folder, error)) {
        if (!folder.has_parent_path() || folder.parent_path() == folder)
            return false;
        folder = folder.parent_path();
    }
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// A save writes the new file as ".NAME.XXXXXX" beside the file NAME, and renames it.
std::string TemporaryPrefix(const std::string& target)
{
    return std::string(".").append(std::filesystem::path(target).filename().string()).append(".");
}

// Temporary files of saves that were killed half way: the only files in the folder named as a save
// names them. Called under the lock, so no other save is writing one.
void RemoveLeftoverTemporaries(const std::string& target)
{
    const auto folder = FolderOf(target);
    const auto prefix = TemporaryPrefix(target);
    std::unique_ptr<DIR, int (*)(DIR*)> entries(::opendir(folder.c_str()), ::closedir);
    if (!entries)
        return;
    while (const dirent* entry = ::readdir(entries.get())) {
        const std::string_view name = entry->d_name;
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix) ||
            name.substr(prefix.size()).find_first_not_of(kTemporaryLetters) != std::string_view::npos)
            continue;
        const auto path = folder + "/" + std::string(name);
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(path.c_str());
    }
}

// What one read of the file gives: its bytes, or nothing when it is missing or may not be read.
std::optional<std::string> ReadWhole(const std::string& path, struct stat& info)
{
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == EACCES)
            return std::nullopt;
        Fail(FileName(path) + " cannot be read: " + std::strerror(errno));
    }
    RequireRegularFile(FileName(path), info.st_mode);
    // Without blocking, so that whatever replaced the file since cannot hold the read.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsOpen()) {
        if (errno == ENOENT || errno == EACCES)
            return std::nullopt;
        Fail(FileName(path) + " cannot be read: " + std::strerror(errno));
    }
    if (::fstat(fd.Get(), &info) != 0)
        Fail(FileName(path) + " cannot be read: " + std::strerror(errno));
    RequireRegularFile(FileName(path), info.st_mode);
    if (info.st_size > kMaxFileSize)
        Fail(FileName(path) + " is too large to be a registry file");
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const auto count = ::read(fd.Get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            Fail(FileName(path) + " cannot be read: " + std::strerror(errno));
        if (count == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(count));
        if (bytes.size() > static_cast<std::size_t>(kMaxFileSize))
            Fail(FileName(path) + " is too large to be a registry file");
    }
    return bytes;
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

HiveFileRegistry::HiveFileRegistry(std::string path) : path_(std::move(path)) {}

void HiveFileRegistry::SetPath(std::string path)
{
    path_ = std::move(path);
    parsed_.reset();
}

const RegFile* HiveFileRegistry::Load()
{
    struct stat info {};
    if (::stat(path_.c_str(), &info) == 0 && S_ISREG(info.st_mode) && parsed_ && parsed_->stamp == Stamp::Of(info))
        return &parsed_->file;
    parsed_.reset();
    const auto bytes = ReadWhole(path_, info);
    if (!bytes)
        return nullptr;
    try {
        parsed_.emplace(Parsed{Stamp::Of(info), ParseRegFile(*bytes, kRootName)});
    } catch (const RegFileError& error) {
        Fail(FileName(path_) + " is damaged at line " + std::to_string(error.Line()));
    }
    return &parsed_->file;
}

bool HiveFileRegistry::MayWrite(const std::string& target) const
{
    std::error_code error;
    const bool exists = std::filesystem::exists(target, error);
    return (!exists || ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0) &&
           MayWriteFolder(FolderOf(target));
}

bool HiveFileRegistry::Modify(const std::function<bool(RegFile& file, bool& changed)>& change)
{
    // What the file is and whether it parses comes before whether it may be written, so that a
    // damaged or misplaced file is reported as that, not as a missing right.
    Load();
    const auto target = FollowLinks(path_);
    if (!MayWrite(target))
        return false;
    std::error_code error;
    std::filesystem::create_directories(FolderOf(target), error);
    if (error)
        return false;
    FileLock lock(target + ".lock");
    if (!lock.Held())
        return false;
    RemoveLeftoverTemporaries(target);

    const RegFile* current = Load(); // again, under the lock
    std::optional<Stamp> stamp;
    RegFile file = EmptyRegFile(kRootName);
    if (current != nullptr) {
        stamp = parsed_->stamp;
        file = std::move(parsed_->file);
    }
    parsed_.reset(); // the hive is changed in place; it is kept again only once saved
    bool changed = false;
    if (!change(file, changed))
        return false;
    if (changed || !stamp)
        stamp = Save(target, file);
    if (!stamp)
        return false;
    parsed_.emplace(Parsed{*stamp, std::move(file)});
    return true;
}

// Writes the whole file beside the old one, flushes it and renames it over the old one, keeping the
// old file's mode and owner, or at least its group where the owner cannot be kept (a save by another
// member of the group). A new file is readable by every user of the program, and writable by the
// folder's group where the folder passes its group on (set-group-ID) and that group may write there.
// The identity of the new file; empty when it could not be saved.
std::optional<HiveFileRegistry::Stamp> HiveFileRegistry::Save(const std::string& target, const RegFile& file) const
{
    const auto folder = FolderOf(target);
    struct stat old {};
    const bool hadOld = ::stat(target.c_str(), &old) == 0;
    mode_t mode = 0644;
    struct stat folderInfo {};
    if (hadOld)
        mode = old.st_mode & 07777;
    else if (::stat(folder.c_str(), &folderInfo) == 0 && (folderInfo.st_mode & S_ISGID) &&
             (folderInfo.st_mode & S_IWGRP))
        mode |= S_IWGRP;

    TemporaryFile temporary(folder + "/" + TemporaryPrefix(target) + "XXXXXX");
    const int fd = temporary.Fd().Get();
    if (!temporary.Fd().IsOpen() || !WriteAll(fd, WriteRegFile(file)))
        return std::nullopt;
    if (hadOld && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Not the owner and not root: keep the group, which a member of it may give.
        [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0 || !temporary.Fd().Close())
        return std::nullopt;
    if (::rename(temporary.Path().c_str(), target.c_str()) != 0)
        return std::nullopt;
    temporary.Keep();
    UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.IsOpen())
        ::fsync(folderFd.Get());
    struct stat saved {};
    if (::stat(target.c_str(), &saved) != 0)
        return std::nullopt;
    return Stamp::Of(saved);
}

std::unique_ptr<RegistryKeyHandle> HiveFileRegistry::OpenKey(RegistryRoot root, const std::string& path,
                                                             std::uint32_t access)
{
    if (root != RegistryRoot::LocalMachine)
        return nullptr;
    const RegFile* file = Load();
    if (file == nullptr || ((access & kWriteRights) != 0 && !MayWrite(FollowLinks(path_))))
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
