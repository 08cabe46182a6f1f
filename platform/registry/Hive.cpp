/*
 * Keeps a hive's keys in one table, indexed by number, with two hash maps from a slot (a key's
 * number and a folded name) to a subkey's number or to a value's position in its key's list. Every
 * look-up folds the name first, so names that differ only in ASCII letter case meet in one slot,
 * while the table keeps the name as it was given. Creating, setting and deleting keep the table
 * and both maps in step. A deleted key's entry is emptied but stays, so no other key's number
 * moves.
 */
#include "Hive.h"

#include "Cp936.h"

#include <algorithm>
#include <functional>
#include <iterator>

std::size_t Hive::SlotHash::operator()(const Slot& slot) const noexcept
{
    // The key's number takes part in the hash, so the same name below two keys forms two distinct
    // slots.
    return std::hash<std::string>()(slot.folded) * 31 + slot.key;
}

Hive::Hive(std::string rootName, NameEncoding names) : names_(names)
{
    // The root takes index 0, kRoot, which Path's walk up stops at.
    keys_.push_back(Key{std::move(rootName), kRoot, {}, {}, {}});
}

std::string Hive::Fold(std::string_view name) const
{
    if (names_ == NameEncoding::Cp936)
        return Cp936::FoldAsciiCase(name);
    // In UTF-8 no byte of a multi-byte character is an ASCII letter.
    std::string folded(name);
    // Only the bytes a to z change, so "Run" and "RUN" both fold to "RUN".
    for (char& c : folded) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return folded;
}

std::vector<std::string> SplitKeyPath(std::string_view path, NameEncoding encoding)
{
    if (encoding == NameEncoding::Cp936)
        return Cp936::Split(path, '\\');
    // Starting with one empty name lets a path without a backslash give one name. "A\B" gives
    // {"A", "B"}, and a trailing backslash gives an empty last name, which IsKeyName refuses.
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
    // Tab (0x09) and DEL (0x7F) count as controls; space (0x20) does not.
    return byte < 0x20 || byte == 0x7F;
}

bool Hive::IsName(std::string_view name, std::size_t maxLength) const
{
    if (name.find('\0') != std::string_view::npos)
        return false;
    if (names_ == NameEncoding::Cp936)
        return Cp936::IsWellFormed(name) && Cp936::Utf16Length(name) <= maxLength;
    return Cp936::IsUtf8(name) && Cp936::Utf16LengthOfUtf8(name) <= maxLength;
}

bool Hive::IsKeyName(std::string_view name) const
{
    // The backslash is looked for by the encoding's own split, so a code page 936 second byte
    // equal to a backslash does not count.
    return !name.empty() && name.find_first_of("\r\n") == std::string_view::npos && IsName(name, kMaxKeyNameLength) &&
           SplitKeyPath(name, names_).size() == 1;
}

bool Hive::IsValueName(std::string_view name) const
{
    return IsName(name, kMaxValueNameLength);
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
    // The table's size before the push is the new key's index.
    const auto key = static_cast<KeyId>(keys_.size());
    keys_.push_back(Key{std::string(name), parent, {}, {}, {}});
    keys_[parent].subkeys.push_back(key);
    subkeyIndex_.emplace(Slot{parent, std::move(folded)}, key);
    return key;
}

std::optional<Hive::KeyId> Hive::FindPath(std::string_view path) const
{
    KeyId key = kRoot;
    if (path.empty())
        return key;
    // Names are not checked here. A name that CreatePath refuses is never indexed, so it simply
    // finds nothing.
    for (const auto& name : SplitKeyPath(path, names_)) {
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
    const auto names = SplitKeyPath(path, names_);
    // Every name is checked before any key is made, so a malformed path leaves the hive unchanged.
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
        // This is only ever set to true, so the caller must clear it beforehand.
        if (created != nullptr)
            *created = true;
    }
    return key;
}

std::string Hive::Path(KeyId key) const
{
    std::vector<KeyId> chain;
    // Collected from the key upward, then written root first. A root "HKEY_LOCAL_MACHINE" with
    // keys Software and App gives "HKEY_LOCAL_MACHINE\Software\App".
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
    // This points into the key's value list, so it holds only until a value of that key is added
    // or deleted.
    return &keys_[key].values[it->second].value;
}

bool Hive::SetValue(KeyId key, std::string_view name, RegistryValue value, bool* changed, std::string source)
{
    if (!IsValueName(name))
        return false;
    auto& values = keys_[key].values;
    // The emplace both finds the slot and reserves it. values.size() becomes the new value's index
    // once it is pushed.
    const auto [it, added] = valueIndex_.emplace(Slot{key, Fold(name)}, values.size());
    if (added) {
        values.push_back(Value{std::string(name), std::move(value), std::move(source)});
    } else {
        // The value keeps the name it was made with, as the registry keeps it; lines that spell the
        // name otherwise cannot stand for it in a save.
        auto& existing = values[it->second];
        const bool same = existing.value.type == value.type && existing.value.data == value.data;
        // An unchanged value set without lines keeps its old lines. Otherwise it takes the new
        // lines, or none when the name is spelt differently: setting "path" over "Path" clears
        // them.
        if (!source.empty() || !same)
            existing.source = existing.name == name ? std::move(source) : std::string();
        // The same type and data leave changed unset.
        if (same)
            return true;
        existing.value = std::move(value);
    }
    if (changed != nullptr)
        *changed = true;
    return true;
}

bool Hive::DeleteValue(KeyId key, std::string_view name)
{
    const auto it = valueIndex_.find(Slot{key, Fold(name)});
    if (it == valueIndex_.end())
        return false;
    auto& values = keys_[key].values;
    const std::size_t index = it->second;
    valueIndex_.erase(it);
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(index));
    // The erase shifts later values down by one, so their slots are rewritten. Deleting index 1 of
    // 4 moves the values at 2 and 3 to 1 and 2.
    for (std::size_t later = index; later < values.size(); ++later)
        valueIndex_[Slot{key, Fold(values[later].name)}] = later;
    return true;
}

std::vector<std::string> Hive::DeleteKey(KeyId key)
{
    auto& siblings = keys_[keys_[key].parent].subkeys;
    siblings.erase(std::find(siblings.begin(), siblings.end(), key));
    subkeyIndex_.erase(Slot{keys_[key].parent, Fold(keys_[key].name)});
    // The key's table entries stay, unreachable; what is below it is walked once to free its names.
    std::vector<std::string> otherLines;
    std::vector<KeyId> pending{key};
    while (!pending.empty()) {
        // The loop never grows keys_, so this reference stays valid while pending changes.
        Key& gone = keys_[pending.back()];
        const KeyId id = pending.back();
        pending.pop_back();
        std::move(gone.otherLines.begin(), gone.otherLines.end(), std::back_inserter(otherLines));
        for (const auto& value : gone.values)
            valueIndex_.erase(Slot{id, Fold(value.name)});
        for (const KeyId subkey : gone.subkeys)
            subkeyIndex_.erase(Slot{id, Fold(keys_[subkey].name)});
        // Pushing in reverse makes the first subkey pop next, so the other lines come out in tree
        // order.
        pending.insert(pending.end(), gone.subkeys.rbegin(), gone.subkeys.rend());
        gone = Key{};
    }
    return otherLines;
}

bool operator==(const Hive& a, const Hive& b)
{
    // Hives in different name encodings are never equal, even when their bytes match.
    if (a.names_ != b.names_)
        return false;
    // Walked side by side, depth first, so that keys are compared where they stand in the tree.
    std::vector<std::pair<Hive::KeyId, Hive::KeyId>> pending{{Hive::kRoot, Hive::kRoot}};
    while (!pending.empty()) {
        const auto [left, right] = pending.back();
        pending.pop_back();
        const auto& x = a.keys_[left];
        const auto& y = b.keys_[right];
        // Names are compared exactly, not folded, so "Run" and "RUN" differ.
        if (x.name != y.name || x.subkeys.size() != y.subkeys.size() || x.values.size() != y.values.size() ||
            x.otherLines != y.otherLines)
            return false;
        for (std::size_t i = 0; i < x.values.size(); ++i) {
            const auto& v = x.values[i];
            const auto& w = y.values[i];
            // Source lines are not compared, so a value read from a file equals the same value set
            // otherwise.
            if (v.name != w.name || v.value.type != w.value.type || v.value.data != w.value.data)
                return false;
        }
        // Subkeys are paired by position, so the same subkeys in another order make the hives
        // unequal.
        for (std::size_t i = 0; i < x.subkeys.size(); ++i)
            pending.emplace_back(x.subkeys[i], y.subkeys[i]);
    }
    return true;
}
