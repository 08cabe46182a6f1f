/*
 * Reads keys and values back through the machine registry with read access; a key that cannot be
 * opened counts as missing, giving false or an empty value.
 */
#include "HiveFixture.h"

bool HiveFixture::KeyExists(const std::string& key) const
{
    return MachineRegistry().OpenKey(RegistryRoot::LocalMachine, key, KEY_READ) != nullptr;
}

std::optional<RegistryValue> HiveFixture::Value(const std::string& key, const std::string& name) const
{
    const auto handle = MachineRegistry().OpenKey(RegistryRoot::LocalMachine, key, KEY_READ);
    return handle ? handle->QueryValue(name) : std::nullopt;
}
