/*
 * Reads and writes the connection record, three string values under the maker key on
 * HKEY_LOCAL_MACHINE. Every value is trimmed; the login id and password also pass through
 * DecodeCredential on reading and EncodeCredential on writing. Reading hands the values to a
 * receiver in a fixed order: ODBC name, login id, password. Writing creates any missing key and
 * stores all three inside one AsOneChange call.
 */
#include "ConnectionSettings.h"

#include "Registry.h"
#include "unGlobal.h"

const std::string DbKeyName = "Lib";

namespace {

const std::string kMakerKey = "SOFTWARE\\Torvanel";
const std::string kRecordKey = kMakerKey + "\\" + DbKeyName;

constexpr const char* kOdbcName = "ODBCNAME";
constexpr const char* kUserName = "USERNAME";
constexpr const char* kPassword = "PASSWORD";

bool IsBlank(char c)
{
    // The cast to unsigned char keeps bytes from 0x80 up, such as code page 936 lead bytes, from
    // comparing as negative and being trimmed.
    return static_cast<unsigned char>(c) <= 0x20;
}

// An accessor on HKEY_LOCAL_MACHINE for the length of one call.
class MachineRegistryAccessor : public TRegistry {
public:
    MachineRegistryAccessor() { RootKey = RegistryRoot::LocalMachine; }
};

} // namespace

std::string RecordKeyName()
{
    return "HKEY_LOCAL_MACHINE\\" + kRecordKey;
}

std::string TrimBlanks(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    // For "\t ab \r\n" begin stops at 2 and end at 4, giving "ab". Text that is all blank gives
    // the empty text, with begin equal to end.
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool ReadConnectionSettings(ConnectionSettingsReceiver& receiver)
{
    MachineRegistryAccessor registry;
    if (!registry.KeyExists(kRecordKey))
        return false;
    // When the key will not open, each value reads as the empty text.
    registry.OpenKeyReadOnly(kRecordKey);
    // The ODBC name goes first because a receiver may reset its state on it, as the connection
    // parameters do before the other two arrive.
    receiver.OdbcName(TrimBlanks(registry.ReadString(kOdbcName)));
    receiver.LoginId(DecodeCredential(TrimBlanks(registry.ReadString(kUserName))));
    receiver.Password(DecodeCredential(TrimBlanks(registry.ReadString(kPassword))));
    return true;
}

bool WriteConnectionSettings(const std::string& odbcName, const std::string& loginId, const std::string& password)
{
    MachineRegistryAccessor registry;
    bool stored = false;
    // One change, so that nothing ever finds a record with some values new and the others old.
    registry.AsOneChange([&] {
        // The maker key is made before the record key beneath it.
        if (!registry.KeyExists(kMakerKey))
            registry.CreateKey(kMakerKey);
        if (!registry.KeyExists(kRecordKey))
            registry.CreateKey(kRecordKey);
        // When the key will not open for writing, stored stays false and no value is written.
        if (!registry.OpenKey(kRecordKey, true))
            return;
        registry.WriteString(kOdbcName, TrimBlanks(odbcName));
        registry.WriteString(kUserName, EncodeCredential(TrimBlanks(loginId)));
        registry.WriteString(kPassword, EncodeCredential(TrimBlanks(password)));
        stored = true;
    });
    return stored;
}
