/*
 * Walks a hive path one name at a time from an O_PATH handle on the root or working folder, so
 * that each folder is checked before the next is opened and the kernel never follows a link by
 * itself. A symbolic link is read by hand and its target's names are put in front of the names
 * still to walk; an absolute target restarts the walk at the root. A link is taken only while it
 * and every folder seen so far belong to root or this user and others may not change them. The
 * walk ends at the last name, present or missing, and HiveLocation keeps that folder's handle, so
 * Status, MayReplace and later saves act relative to it.
 */
#include "HiveLocation.h"

#include "Exceptions.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>

namespace {

// Counts each link met in one walk, so links that point at each other end in an error instead of a
// loop.
constexpr int kMaxLinks = 40;

[[noreturn]] void Fail(const std::string& what)
{
    throw ERegistryException(what);
}

// The names of a path, without empty ones and ".".
std::deque<std::string> NamesOf(const std::string& path)
{
    std::deque<std::string> names;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        auto name = path.substr(start, end - start);
        if (!name.empty() && name != ".")
            names.push_back(std::move(name));
        start = end + 1;
    }
    return names;
}

bool OwnedByUs(uid_t owner)
{
    // Root, or the effective user of this process.
    return owner == 0 || owner == ::geteuid();
}

// A folder whose entries only root and this user may change: theirs, and not writable by everyone
// unless entries belong to whoever made them (the sticky bit).
bool IsTrustedFolder(const struct stat& folder)
{
    return OwnedByUs(folder.st_uid) && (!(folder.st_mode & S_IWOTH) || (folder.st_mode & S_ISVTX));
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

UniqueFd OpenPlace(int folder, const char* name)
{
    return UniqueFd(::openat(folder, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The folder opened for reading, so that it can be flushed after a rename; as a place where reading
// it is not allowed.
UniqueFd Readable(UniqueFd place)
{
    // Reading the folder needs a permission that the O_PATH handle did not; when it is refused,
    // the handle is returned as it was.
    UniqueFd readable(::openat(place.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return readable.IsOpen() ? std::move(readable) : std::move(place);
}

} // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool UniqueFd::Close()
{
    // The member is cleared before close, so a failed close is never retried on a number the
    // system may already have reused. Nothing open counts as success.
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
}

std::optional<HiveLocation> HiveLocation::Resolve(const std::string& path, bool createFolders)
{
    const bool absolute = path.starts_with('/');
    UniqueFd folder = OpenPlace(AT_FDCWD, absolute ? "/" : ".");
    struct stat folderStatus {};
    if (!folder.IsOpen() || ::fstat(folder.Get(), &folderStatus) != 0)
        return std::nullopt;
    std::string reached = absolute ? "" : ".";
    auto pending = NamesOf(path);
    // Covers every folder met, from the start folder on; once false it stays false, and any link
    // met after that is refused.
    bool trustedSoFar = IsTrustedFolder(folderStatus);
    bool linked = false;
    int links = 0;
    const auto refuse = [&](const std::string& where) {
        Fail("Registry file " + path + ": a symbolic link on its way is not followed at " + where +
             "; a link is followed only when it and every folder on its way belong to root or to this user and "
             "no one else may change them");
    };

    while (!pending.empty()) {
        const std::string name = std::move(pending.front());
        pending.pop_front();
        const bool last = pending.empty();
        struct stat status {};
        // AT_SYMLINK_NOFOLLOW makes a link show as itself, to be judged below.
        if (::fstatat(folder.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return std::nullopt;
            // A missing last name is a file not yet created, and its location is still returned.
            if (last)
                return HiveLocation(Readable(std::move(folder)), name, reached + "/" + name);
            // Folders are made only on the path as given, never once a link was taken. EEXIST
            // means another process made the folder in between, and the second fstatat reads what
            // is there now.
            if (!createFolders || linked || (::mkdirat(folder.Get(), name.c_str(), 0755) != 0 && errno != EEXIST) ||
                ::fstatat(folder.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
                return std::nullopt;
        }
        if (S_ISLNK(status.st_mode)) {
            const auto link = reached + "/" + name;
            if (++links > kMaxLinks)
                Fail("Registry file " + path + " is behind too many symbolic links");
            if (!trustedSoFar || !OwnedByUs(status.st_uid))
                refuse(link);
            // readlinkat does not terminate the text, so length gives its size. Stating the link
            // again and comparing device and inode catches a link swapped between the first stat
            // and the read.
            std::string target(PATH_MAX, '\0');
            const auto length = ::readlinkat(folder.Get(), name.c_str(), target.data(), target.size());
            struct stat again {};
            if (length < 0 || ::fstatat(folder.Get(), name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 ||
                !SameFile(status, again))
                refuse(link); // replaced while being read
            target.resize(static_cast<std::size_t>(length));
            linked = true;
            auto names = NamesOf(target);
            // A relative target is walked from the folder holding the link, because the folder
            // handle is left as it is; a link to "../y" walks ".." and then "y" from there.
            pending.insert(pending.begin(), names.begin(), names.end());
            if (target.starts_with('/')) {
                folder = OpenPlace(AT_FDCWD, "/");
                reached.clear();
                if (!folder.IsOpen() || ::fstat(folder.Get(), &folderStatus) != 0)
                    return std::nullopt;
                trustedSoFar = trustedSoFar && IsTrustedFolder(folderStatus);
            }
            continue;
        }
        // The kind of the last name is not checked here.
        if (last)
            return HiveLocation(Readable(std::move(folder)), name, reached + "/" + name);
        if (!S_ISDIR(status.st_mode))
            return std::nullopt;
        // Opening with O_NOFOLLOW and comparing device and inode with the fstatat result catches a
        // folder that was replaced, for example by a link, in between.
        UniqueFd next = OpenPlace(folder.Get(), name.c_str());
        if (!next.IsOpen() || ::fstat(next.Get(), &folderStatus) != 0)
            return std::nullopt;
        if (!SameFile(status, folderStatus))
            Fail("Registry file " + path + ": the folder " + reached + "/" + name + " was replaced while being read");
        trustedSoFar = trustedSoFar && IsTrustedFolder(folderStatus);
        // Before any link an untrusted folder is passed through, since nothing is followed there;
        // after a link every folder must be trusted.
        if (linked && !trustedSoFar)
            refuse(reached + "/" + name);
        folder = std::move(next);
        reached += "/" + name;
    }
    return std::nullopt; // a path without a file name
}

std::optional<struct stat> HiveLocation::Status() const
{
    struct stat status {};
    if (::fstatat(folder_.Get(), name_.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return status;
}

bool HiveLocation::MayReplace() const
{
    const bool exists = Status().has_value();
    // AT_EACCESS checks with the effective ids. Write and search permission on the folder are
    // needed to create a file beside the hive and rename it over the hive; an existing file must
    // also be writable itself.
    return ::faccessat(folder_.Get(), ".", W_OK | X_OK, AT_EACCESS) == 0 &&
           (!exists || ::faccessat(folder_.Get(), name_.c_str(), W_OK, AT_EACCESS) == 0);
}
