#pragma once

#include "Registry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// How the names of a hive are written: code page 936 bytes, or UTF-8. In both, names match without
// regard to ASCII letter case, and the other characters match exactly.
enum class NameEncoding { Cp936, Utf8 };

// A hive held in memory: the keys below one root, each with its values and subkeys in the order they
// were read or created. The keys lie side by side in one table and refer to each other by number, so
// a hive of any depth is built, walked and destroyed without recursion, and every look-up by name is
// a hash look-up.
class Hive {
public:
    using KeyId = std::uint32_t;
    static constexpr KeyId kRoot = 0;

    struct Value {
        std::string name;
        RegistryValue value;
    };

    Hive(std::string rootName, NameEncoding names);

    NameEncoding Names() const { return names_; }
    // A byte that no name may hold: a C0 control or DEL.
    static bool IsControl(char c);
    // A key name: not empty, no backslash, no control character, well formed in the name encoding.
    bool IsKeyName(std::string_view name) const;
    // A value name: as a key name, but it may be empty (the default value) and hold backslashes.
    bool IsValueName(std::string_view name) const;

    std::optional<KeyId> FindSubkey(KeyId parent, std::string_view name) const;
    // The key at a path of key names separated by backslashes below the root; empty when a key on the
    // way is missing or the path is malformed. The empty path is the root.
    std::optional<KeyId> FindPath(std::string_view path) const;
    // The same, creating what is missing; empty when the path is malformed. Sets created when it made
    // a key.
    std::optional<KeyId> CreatePath(std::string_view path, bool* created = nullptr);

    const std::vector<KeyId>& Subkeys(KeyId key) const { return keys_[key].subkeys; }
    const std::vector<Value>& Values(KeyId key) const { return keys_[key].values; }
    std::size_t KeyCount() const { return keys_.size(); }
    // The names from the root to the key, separated by backslashes, the root's name first.
    std::string Path(KeyId key) const;

    const RegistryValue* FindValue(KeyId key, std::string_view name) const;
    // Creates or replaces a value; false when the name is not a value name. Sets changed when the
    // hive is not as it was.
    bool SetValue(KeyId key, std::string_view name, RegistryValue value, bool* changed = nullptr);

    // The same keys, with the same names, holding the same values, in the same order.
    friend bool operator==(const Hive& a, const Hive& b);

private:
    struct Key {
        std::string name;
        KeyId parent = kRoot;
        std::vector<KeyId> subkeys;
        std::vector<Value> values;
    };
    // A name below a key, folded so that names that match meet.
    struct Slot {
        KeyId key;
        std::string folded;
        friend bool operator==(const Slot&, const Slot&) = default;
    };
    struct SlotHash {
        std::size_t operator()(const Slot& slot) const noexcept;
    };

    std::string Fold(std::string_view name) const;
    std::vector<std::string> SplitPath(std::string_view path) const;
    bool IsName(std::string_view name) const;
    KeyId AddSubkey(KeyId parent, std::string_view name, std::string folded);

    NameEncoding names_;
    std::vector<Key> keys_;
    std::unordered_map<Slot, KeyId, SlotHash> subkeyIndex_;
    std::unordered_map<Slot, std::size_t, SlotHash> valueIndex_;
};
