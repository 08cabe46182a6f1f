#include "Hive.h"

#include "Cp936.h"

#include <algorithm>
#include <functional>

std::size_t Hive::SlotHash::operator()(const Slot& slot) const noexcept
{
    return std::hash<std::string>()(slot.folded) * 31 + slot.key;
}

Hive::Hive(std::string rootName, NameEncoding names) : names_(names)
{
    keys_.push_back(Key{std::move(rootName), kRoot, {}, {}});
}

std::string Hive::Fold(std::string_view name) const
{
    if (names_ == NameEncoding::Cp936)
        return Cp936::FoldAsciiCase(name);
    // In UTF-8 no byte of a multi-byte character is an ASCII letter.
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return folded;
}

std::vector<std::string> Hive::SplitPath(std::string_view path) const
{
    if (names_ == NameEncoding::Cp936)
        return Cp936::Split(path, '\\');
    // A byte of a multi-byte character in UTF-8 is never a backslash.
    std::vector<std::string> names(1);
    for (const char c : path) {
        if (c == '\\')
            names.emplace_back();
        else
            names.back() += c;
    }
    return names;
}

bool Hive::IsControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

bool Hive::IsName(std::string_view name) const
{
    if (std::any_of(name.begin(), name.end(), IsControl))
        return false;
    return names_ == NameEncoding::Cp936 ? Cp936::IsWellFormed(name) : Cp936::IsUtf8(name);
}

bool Hive::IsKeyName(std::string_view name) const
{
    return !name.empty() && IsName(name) && SplitPath(name).size() == 1;
}

bool Hive::IsValueName(std::string_view name) const
{
    return IsName(name);
}

std::optional<Hive::KeyId> Hive::FindSubkey(KeyId parent, std::string_view name) const
{
    const auto it = subkeyIndex_.find(Slot{parent, Fold(name)});
    if (it == subkeyIndex_.end())
        return std::nullopt;
    return it->second;
}

Hive::KeyId Hive::AddSubkey(KeyId parent, std::string_view name, std::string folded)
{
    const auto key = static_cast<KeyId>(keys_.size());
    keys_.push_back(Key{std::string(name), parent, {}, {}});
    keys_[parent].subkeys.push_back(key);
    subkeyIndex_.emplace(Slot{parent, std::move(folded)}, key);
    return key;
}

std::optional<Hive::KeyId> Hive::FindPath(std::string_view path) const
{
    KeyId key = kRoot;
    if (path.empty())
        return key;
    for (const auto& name : SplitPath(path)) {
        const auto next = FindSubkey(key, name);
        if (!next)
            return std::nullopt;
        key = *next;
    }
    return key;
}

std::optional<Hive::KeyId> Hive::CreatePath(std::string_view path, bool* created)
{
    KeyId key = kRoot;
    if (path.empty())
        return key;
    const auto names = SplitPath(path);
    if (!std::all_of(names.begin(), names.end(), [this](const std::string& name) { return IsKeyName(name); }))
        return std::nullopt;
    for (const auto& name : names) {
        auto folded = Fold(name);
        const auto it = subkeyIndex_.find(Slot{key, folded});
        if (it != subkeyIndex_.end()) {
            key = it->second;
            continue;
        }
        key = AddSubkey(key, name, std::move(folded));
        if (created != nullptr)
            *created = true;
    }
    return key;
}

std::string Hive::Path(KeyId key) const
{
    std::vector<KeyId> chain;
    for (KeyId at = key; at != kRoot; at = keys_[at].parent)
        chain.push_back(at);
    std::string path = keys_[kRoot].name;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        path += '\\' + keys_[*it].name;
    return path;
}

const RegistryValue* Hive::FindValue(KeyId key, std::string_view name) const
{
    const auto it = valueIndex_.find(Slot{key, Fold(name)});
    if (it == valueIndex_.end())
        return nullptr;
    return &keys_[key].values[it->second].value;
}

bool Hive::SetValue(KeyId key, std::string_view name, RegistryValue value, bool* changed)
{
    if (!IsValueName(name))
        return false;
    auto& values = keys_[key].values;
    const auto [it, added] = valueIndex_.emplace(Slot{key, Fold(name)}, values.size());
    if (added) {
        values.push_back(Value{std::string(name), std::move(value)});
    } else {
        auto& existing = values[it->second].value;
        if (existing.type == value.type && existing.data == value.data)
            return true;
        existing = std::move(value);
    }
    if (changed != nullptr)
        *changed = true;
    return true;
}

bool operator==(const Hive& a, const Hive& b)
{
    if (a.names_ != b.names_ || a.keys_.size() != b.keys_.size())
        return false;
    // Walked side by side, depth first, so that keys are compared where they stand in the tree.
    std::vector<std::pair<Hive::KeyId, Hive::KeyId>> pending{{Hive::kRoot, Hive::kRoot}};
    while (!pending.empty()) {
        const auto [left, right] = pending.back();
        pending.pop_back();
        const auto& x = a.keys_[left];
        const auto& y = b.keys_[right];
        if (x.name != y.name || x.subkeys.size() != y.subkeys.size() || x.values.size() != y.values.size())
            return false;
        for (std::size_t i = 0; i < x.values.size(); ++i) {
            const auto& v = x.values[i];
            const auto& w = y.values[i];
            if (v.name != w.name || v.value.type != w.value.type || v.value.data != w.value.data)
                return false;
        }
        for (std::size_t i = 0; i < x.subkeys.size(); ++i)
            pending.emplace_back(x.subkeys[i], y.subkeys[i]);
    }
    return true;
}
