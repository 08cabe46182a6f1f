#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

// A file descriptor that closes itself.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() { Close(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Get() const { return fd_; }
    // False when closing reported an error (for a written file: the data may not have been stored).
    bool Close();

private:
    int fd_;
};

// Where the hive file lies: its folder, opened once, and its name in that folder, which is never a
// symbolic link. Everything done to the file is done relative to the folder, so nothing that is
// planted at the path afterwards can send a read or a save elsewhere.
//
// The path is taken as the administrator gave it. A symbolic link on it (at the file, or at one of
// its folders) is followed only when the link and every folder on the whole way belong to root or to
// the user running the program and no other user may change them at will (a folder that others may
// write is acceptable only with the sticky bit, as /tmp has it). A folder is never created through a
// link: only the folders of the path as given.
class HiveLocation {
public:
    // The location, or empty when a folder on the way does not exist (nor was to be created) or is
    // no folder. Creates the missing folders of the path as given when asked to. Raises
    // ERegistryException naming the path for a link that is not to be followed, and for too many.
    static std::optional<HiveLocation> Resolve(const std::string& path, bool createFolders);

    // The folder, opened for reading where that is allowed (so that it can be flushed), otherwise
    // only for use as a place.
    int Folder() const { return folder_.Get(); }
    const std::string& Name() const { return name_; }
    // The file's path as reached, for messages.
    const std::string& Path() const { return path_; }

    // The file's status, without following a link; empty when nothing is there.
    std::optional<struct stat> Status() const;
    // Whether this process may replace the file: write it, or while it is missing create it, and
    // create and rename files in its folder.
    bool MayReplace() const;

private:
    HiveLocation(UniqueFd folder, std::string name, std::string path)
        : folder_(std::move(folder)), name_(std::move(name)), path_(std::move(path))
    {}

    UniqueFd folder_;
    std::string name_;
    std::string path_;
};
