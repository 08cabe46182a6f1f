/*
 * TRegistry wraps a RegistryBackend with one current key. Opening a key replaces the held handle
 * and records its path, and relative key names resolve against that path. Strings are read and
 * written only through the held handle, so ReadString and WriteString need a successful OpenKey or
 * OpenKeyReadOnly first. CloseKey, which the destructor also runs, drops both the handle and the
 * path.
 */
#include "Registry.h"

#include "Exceptions.h"

namespace {

// Reading a key's values and subkeys, without the right to be told of changes that KEY_READ adds.
constexpr std::uint32_t kReadWithoutNotify = STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS;

} // namespace

TRegistry::TRegistry() : TRegistry(MachineRegistry()) {}

TRegistry::TRegistry(RegistryBackend& backend) : backend_(backend) {}

TRegistry::~TRegistry()
{
    CloseKey();
}

// A leading backslash names a path from the root; any other name is joined to the open key's path.
// Example: with "Software\\A" open, "B" gives "Software\\A\\B" and "" gives "Software\\A".
std::string TRegistry::Resolve(const std::string& key) const
{
    if (!key.empty() && key.front() == '\\')
        return key.substr(1);
    if (currentKey_ == nullptr || currentPath_.empty())
        return key;
    return key.empty() ? currentPath_ : currentPath_ + '\\' + key;
}

void TRegistry::SetCurrentKey(std::unique_ptr<RegistryKeyHandle> key, std::string path)
{
    currentKey_ = std::move(key);
    currentPath_ = std::move(path);
}

// A key the user may not open does not exist for this question; a registry that cannot be read at
// all (a damaged hive file) is an error, not an answer.
bool TRegistry::KeyExists(const std::string& key)
{
    return backend_.OpenKey(RootKey, Resolve(key), kReadWithoutNotify) != nullptr;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key)
{
    const auto path = Resolve(key);
    // Tries the widest read rights first and falls back to narrower ones. The granted mask is
    // stored in Access, so later OpenKey calls without creation ask for the same rights.
    for (const std::uint32_t access : {std::uint32_t{KEY_READ}, kReadWithoutNotify, std::uint32_t{KEY_QUERY_VALUE}}) {
        if (auto handle = backend_.OpenKey(RootKey, path, access)) {
            Access = access;
            SetCurrentKey(std::move(handle), path);
            return true;
        }
    }
    // Unlike OpenKey, a failure here closes the current key, so later relative names resolve from
    // the root.
    CloseKey();
    return false;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate)
{
    const auto path = Resolve(key);
    auto handle =
        canCreate ? backend_.CreateKey(RootKey, path, KEY_ALL_ACCESS) : backend_.OpenKey(RootKey, path, Access);
    if (handle == nullptr)
        return false;
    SetCurrentKey(std::move(handle), path);
    return true;
}

void TRegistry::CreateKey(const std::string& key)
{
    // The new key's handle is dropped at once; the current key stays as it was.
    if (backend_.CreateKey(RootKey, Resolve(key), KEY_ALL_ACCESS) == nullptr)
        throw ERegistryException(FormatPattern("Failed to create key %s", key));
}

std::string TRegistry::ReadString(const std::string& name)
{
    if (currentKey_ == nullptr)
        return {};
    const auto info = currentKey_->QueryValueInfo(name);
    // A missing value and a value of zero bytes both read as an empty string, without any type
    // check.
    if (!info || info->size == 0)
        return {};
    const auto value = currentKey_->QueryValue(name);
    if (!value)
        throw ERegistryException(FormatPattern("Failed to get data for '%s'", name));
    if (value->type != REG_SZ && value->type != REG_EXPAND_SZ)
        throw ERegistryException(FormatPattern("Invalid data type for '%s'", name));
    // Cut at the first zero, which drops the terminator the registry keeps and anything after it.
    return value->data.substr(0, value->data.find('\0'));
}

void TRegistry::WriteString(const std::string& name, const std::string& value)
{
    // The terminating zero is stored as part of the data. With no key open this throws, just as a
    // failed store does.
    if (currentKey_ == nullptr || !currentKey_->SetValue(name, RegistryValue{REG_SZ, value + '\0'}))
        throw ERegistryException(FormatPattern("Failed to set data for '%s'", name));
}

void TRegistry::CloseKey()
{
    SetCurrentKey(nullptr, {});
}
