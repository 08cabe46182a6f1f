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

// The key names of a path, split at its backslashes. A byte of a multi-byte character is never a
// backslash in UTF-8; in code page 936 a second byte may be one.
std::vector<std::string> SplitKeyPath(std::string_view path, NameEncoding encoding);

// A hive held in memory: the keys below one root, each with its values and subkeys in the order they
// were read or created. The keys lie side by side in one table and refer to each other by number, so
// a hive of any depth is built, walked and destroyed without recursion, and every look-up by name is
// a hash look-up.
//
// A hive read from a file also keeps what a save must write back as it was: the lines of each value
// as the file had them, for as long as the value is not changed, and the other lines of a key's
// sections (comments, and lines that set nothing).
class Hive {
public:
    using KeyId = std::uint32_t;
    static constexpr KeyId kRoot = 0;
    // The registry's limits on names, in UTF-16 units.
    static constexpr std::size_t kMaxKeyNameLength = 255;
    static constexpr std::size_t kMaxValueNameLength = 16383;

    struct Value {
        std::string name;
        RegistryValue value;
        std::string source; // the value's lines in the file it was read from; empty once changed
    };

    Hive(std::string rootName, NameEncoding names);

    NameEncoding Names() const { return names_; }
    // A C0 control or DEL.
    static bool IsControl(char c);
    // A key name: not empty, within the registry's limit, well formed in the name encoding, and no
    // backslash, zero or line break (a key name stands on a line of its own in a file).
    bool IsKeyName(std::string_view name) const;
    // A value name: within the registry's limit, well formed, no zero; it may be empty (the default
    // value) and hold backslashes and line breaks, which a file writes as escapes.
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
    // hive is not as it was. The source is the value's lines in the file being read; a value set
    // otherwise loses the lines it had.
    bool SetValue(KeyId key, std::string_view name, RegistryValue value, bool* changed = nullptr,
                  std::string source = {});
    // Removes a value; false when there is none of that name.
    bool DeleteValue(KeyId key, std::string_view name);
    // Removes a key other than the root with everything below it, and gives the other lines their
    // sections kept, in order.
    std::vector<std::string> DeleteKey(KeyId key);

    // A line of a key's sections in a file that sets no value of the key.
    void AddOtherLine(KeyId key, std::string line) { keys_[key].otherLines.push_back(std::move(line)); }
    const std::vector<std::string>& OtherLines(KeyId key) const { return keys_[key].otherLines; }

    // The same keys, with the same names, holding the same values and other lines, in the same order.
    friend bool operator==(const Hive& a, const Hive& b);

private:
    struct Key {
        std::string name;
        KeyId parent = kRoot;
        std::vector<KeyId> subkeys;
        std::vector<Value> values;
        std::vector<std::string> otherLines;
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
    bool IsName(std::string_view name, std::size_t maxLength) const;
    KeyId AddSubkey(KeyId parent, std::string_view name, std::string folded);

    NameEncoding names_;
    std::vector<Key> keys_;
    std::unordered_map<Slot, KeyId, SlotHash> subkeyIndex_;
    std::unordered_map<Slot, std::size_t, SlotHash> valueIndex_;
};
