#pragma once

#include "Registry.h"

#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// HKEY_LOCAL_MACHINE for one test. On Linux it is a hive file in a temporary folder, readable by
// everyone, that the process's registry points at while the fixture lives. On Windows it is the real
// registry of the test's Wine prefix: the keys the tests make below SOFTWARE are removed before and
// after, and everything else is left as Wine keeps it.
class HiveFixture {
public:
    HiveFixture();
    ~HiveFixture();
    HiveFixture(const HiveFixture&) = delete;
    HiveFixture& operator=(const HiveFixture&) = delete;

    // Gives HKEY_LOCAL_MACHINE what a registry file holds. On Linux the text is the file, byte for
    // byte; on Windows its keys and values are stored through the ANSI registry functions.
    void Write(const std::string& text) const;
    // What the tests' keys hold now, as a registry file: the file itself, or on Windows the keys below
    // SOFTWARE that the fixture did not find there, exported in REGEDIT4 form.
    std::string Snapshot() const;
    bool KeyExists(const std::string& key) const;
    // A value as the ANSI registry functions read it; empty when the key or the value is missing.
    std::optional<RegistryValue> Value(const std::string& key, const std::string& name) const;

    // Runs the body where HKEY_LOCAL_MACHINE may be read but not changed and returns its result, or -1
    // when it did not finish. On Linux the body runs in a child process as an unprivileged user; on
    // Windows SOFTWARE and every key below it that the fixture wrote are read-only for everyone while
    // the body runs.
    int ReadOnly(const std::function<int()>& body) const;
    // Whether ReadOnly also refuses new keys. Wine's server lets a key be made below any key, whatever
    // its access list: a 64-bit program is refused on its way through SOFTWARE into the 32-bit view,
    // a 32-bit program is not.
    bool RefusesNewKeys() const;

#ifndef _WIN32
    // The hive file and its folder.
    std::string Path() const
    {
        return path_;
    }
    std::string Folder() const
    {
        return folder_.path().toStdString();
    }

private:
    QTemporaryDir folder_;
    std::string path_;
#else
private:
    std::vector<std::string> foundBelowSoftware_;
    mutable std::vector<std::string> written_;
#endif
};
