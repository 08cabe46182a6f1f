/*
 * Linux fixture: the hive file sits in a temporary folder, and the process's machine registry
 * points at it from construction until destruction. Write and Snapshot work on the file directly,
 * and ReadOnly runs its body unprivileged.
 */
#include "HiveFixture.h"

#include "HiveFileRegistry.h"
#include "Unprivileged.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

HiveFixture::HiveFixture()
{
    ::chmod(folder_.path().toLocal8Bit().constData(), 0755);
    path_ = folder_.filePath("HKEY_LOCAL_MACHINE.reg").toStdString();
    SetMachineHiveFile(path_);
}

HiveFixture::~HiveFixture()
{
    // Points the registry away before the temporary folder is removed, at a path that does not
    // exist.
    SetMachineHiveFile("/nonexistent/HKEY_LOCAL_MACHINE.reg");
}

void HiveFixture::Write(const std::string& text) const
{
    // The file is replaced whole, then made readable by everyone so that ReadOnly's unprivileged
    // body can open it.
    std::ofstream(path_, std::ios::binary) << text;
    ::chmod(path_.c_str(), 0644);
}

std::string HiveFixture::Snapshot() const
{
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int HiveFixture::ReadOnly(const std::function<int()>& body) const
{
    return RunUnprivileged(body);
}

bool HiveFixture::RefusesNewKeys() const
{
    return true;
}
