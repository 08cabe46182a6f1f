// The fixture on the real registry, in the 32-bit view the program uses. It works with the registry
// functions directly, not through the program's own registry layer, so that what it writes and reads
// back is what Windows itself stores.
#include "HiveFixture.h"

#include "Cp936.h"
#include "RegFile.h"

#include "WinApi.h"

#include <sddl.h>

#include <algorithm>
#include <stdexcept>

namespace {

constexpr REGSAM kView = KEY_WOW64_32KEY;
const std::string kSoftware = "SOFTWARE";
const std::string kRoot = "HKEY_LOCAL_MACHINE";
// The key the program stores its record below; never left over from an earlier test.
const std::string kMaker = "Torvanel";

class OpenKey {
public:
    OpenKey(const std::string& path, REGSAM access, REGSAM view = kView)
    {
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, access | view, &key_) != ERROR_SUCCESS)
            key_ = nullptr;
    }
    ~OpenKey()
    {
        if (key_ != nullptr)
            RegCloseKey(key_);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

    explicit operator bool() const { return key_ != nullptr; }
    HKEY Handle() const { return key_; }

private:
    HKEY key_ = nullptr;
};

std::vector<std::string> SubkeysOf(const std::string& path)
{
    std::vector<std::string> names;
    const OpenKey key(path, KEY_READ);
    char name[256];
    for (DWORD index = 0; key; ++index) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key.Handle(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    return names;
}

// Deletes a key below SOFTWARE with everything below it.
void DeleteBelowSoftware(const std::string& name)
{
    const OpenKey software(kSoftware, KEY_ALL_ACCESS);
    if (software)
        RegDeleteTreeA(software.Handle(), name.c_str());
}

// The hive's names as the ANSI functions take them.
std::string AnsiName(const RegFileFormat& format, const std::string& name)
{
    return format.Names() == NameEncoding::Cp936 ? name : Cp936::FromUnicodeLossy(QString::fromStdString(name));
}

// Copies a key with its values and subkeys into a hive at the same path, as code page 936 text.
void Export(const std::string& path, const RegFileFormat& format, Hive& hive)
{
    const Hive::KeyId into = *hive.CreatePath(path);
    const OpenKey key(path, KEY_READ);
    if (!key)
        throw std::runtime_error("cannot read " + path);
    char name[16384];
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = sizeof name;
        DWORD type = REG_NONE;
        DWORD size = 0;
        if (RegEnumValueA(key.Handle(), index, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            break;
        std::string data(size, '\0');
        nameLength = sizeof name;
        RegEnumValueA(key.Handle(), index, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                      &size);
        data.resize(size);
        hive.SetValue(into, std::string(name, nameLength), AnsiView::ToHive(format, RegistryValue{type, data}));
    }
    for (const auto& subkey : SubkeysOf(path))
        Export(path + "\\" + subkey, format, hive);
}

} // namespace

HiveFixture::HiveFixture()
{
    DeleteBelowSoftware(kMaker);
    foundBelowSoftware_ = SubkeysOf(kSoftware);
}

HiveFixture::~HiveFixture()
{
    for (const auto& name : SubkeysOf(kSoftware)) {
        if (std::find(foundBelowSoftware_.begin(), foundBelowSoftware_.end(), name) == foundBelowSoftware_.end())
            DeleteBelowSoftware(name);
    }
}

void HiveFixture::Write(const std::string& text) const
{
    const RegFile file = ParseRegFile(text, kRoot);
    std::vector<Hive::KeyId> keys = {Hive::kRoot};
    while (!keys.empty()) {
        const Hive::KeyId id = keys.back();
        keys.pop_back();
        keys.insert(keys.end(), file.hive.Subkeys(id).begin(), file.hive.Subkeys(id).end());
        if (id == Hive::kRoot)
            continue;
        const std::string path = AnsiName(file.format, file.hive.Path(id).substr(kRoot.size() + 1));
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | kView, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            throw std::runtime_error("cannot create " + path);
        written_.push_back(path);
        for (const auto& value : file.hive.Values(id)) {
            const RegistryValue ansi = AnsiView::FromHive(file.format, value.value);
            RegSetValueExA(key, AnsiName(file.format, value.name).c_str(), 0, ansi.type,
                           reinterpret_cast<const BYTE*>(ansi.data.data()), static_cast<DWORD>(ansi.data.size()));
        }
        RegCloseKey(key);
    }
}

std::string HiveFixture::Snapshot() const
{
    RegFile file = EmptyRegFile(kRoot);
    for (const auto& name : SubkeysOf(kSoftware)) {
        if (std::find(foundBelowSoftware_.begin(), foundBelowSoftware_.end(), name) == foundBelowSoftware_.end())
            Export(kSoftware + "\\" + name, file.format, file.hive);
    }
    return WriteRegFile(file);
}

int HiveFixture::ReadOnly(const std::function<int()>& body) const
{
    // SOFTWARE in both views: Wine checks the right to create a key in the 32-bit view against the
    // 64-bit SOFTWARE on the way, where Windows checks it against the 32-bit one. Each key's own
    // access list is kept and put back afterwards; as the owner, the test may always change it.
    std::vector<std::pair<std::string, REGSAM>> keys = {{kSoftware, KEY_WOW64_64KEY}, {kSoftware, kView}};
    for (const auto& path : written_)
        keys.emplace_back(path, kView);
    std::vector<std::pair<std::pair<std::string, REGSAM>, std::string>> saved;
    PSECURITY_DESCRIPTOR readOnly = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;KR;;;WD)", SDDL_REVISION_1, &readOnly, nullptr))
        return -1;
    for (const auto& [path, view] : keys) {
        const OpenKey key(path, READ_CONTROL | WRITE_DAC, view);
        DWORD size = 0;
        if (!key ||
            RegGetKeySecurity(key.Handle(), DACL_SECURITY_INFORMATION, nullptr, &size) != ERROR_INSUFFICIENT_BUFFER)
            break;
        std::string descriptor(size, '\0');
        if (RegGetKeySecurity(key.Handle(), DACL_SECURITY_INFORMATION, descriptor.data(), &size) != ERROR_SUCCESS ||
            RegSetKeySecurity(key.Handle(), DACL_SECURITY_INFORMATION, readOnly) != ERROR_SUCCESS)
            break;
        saved.push_back({{path, view}, descriptor});
    }
    LocalFree(readOnly);
    int result = -1;
    if (saved.size() == keys.size()) {
        try {
            result = body();
        } catch (...) {
        }
    }
    // In the reverse order: a key met twice (SOFTWARE itself may be among the keys written) gets its
    // own list back last.
    for (auto entry = saved.rbegin(); entry != saved.rend(); ++entry) {
        auto& [key, descriptor] = *entry;
        const OpenKey open(key.first, WRITE_DAC, key.second);
        RegSetKeySecurity(open.Handle(), DACL_SECURITY_INFORMATION, descriptor.data());
    }
    return result;
}

bool HiveFixture::RefusesNewKeys() const
{
    const bool underWine = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
    return !underWine || sizeof(void*) == 8;
}
