// The machine's registry on Windows, through its ANSI functions, so that names and texts pass as code
// page 936 bytes. Keys are opened in the registry's 32-bit view, so that a 32-bit and a 64-bit build
// of the program, and 32-bit tools beside them, all read and write the same record.
#include "Registry.h"

#include "WinApi.h"

namespace {

// Added to every access mask below, so each open and create goes to the 32-bit view whatever the
// build.
constexpr REGSAM kView = KEY_WOW64_32KEY;

// Maps the portable root names to the predefined handles. A value outside the enum falls through
// the switch to HKEY_LOCAL_MACHINE.
HKEY RootHandle(RegistryRoot root)
{
    switch (root) {
    case RegistryRoot::ClassesRoot:
        return HKEY_CLASSES_ROOT;
    case RegistryRoot::CurrentUser:
        return HKEY_CURRENT_USER;
    case RegistryRoot::LocalMachine:
        return HKEY_LOCAL_MACHINE;
    case RegistryRoot::Users:
        return HKEY_USERS;
    }
    return HKEY_LOCAL_MACHINE;
}

// Owns one open HKEY and closes it when destroyed. Copying is deleted so the handle is never
// closed twice.
class WindowsKey : public RegistryKeyHandle {
public:
    explicit WindowsKey(HKEY key) : key_(key) {}
    ~WindowsKey() override { RegCloseKey(key_); }
    WindowsKey(const WindowsKey&) = delete;
    WindowsKey& operator=(const WindowsKey&) = delete;

    std::optional<RegistryValueInfo> QueryValueInfo(const std::string& name) override
    {
        DWORD type = REG_NONE;
        DWORD size = 0;
        // A null data pointer asks only for the type and the size in bytes, without reading the
        // data.
        if (RegQueryValueExA(key_, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return std::nullopt;
        return RegistryValueInfo{type, size};
    }

    std::optional<RegistryValue> QueryValue(const std::string& name) override
    {
        // The size first, then the data; a value that grows in between is asked for again.
        for (int attempt = 0; attempt < 4; ++attempt) {
            DWORD type = REG_NONE;
            DWORD size = 0;
            if (RegQueryValueExA(key_, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
                return std::nullopt;
            std::string data(size, '\0');
            const LSTATUS status =
                RegQueryValueExA(key_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
            // ERROR_MORE_DATA means the value grew past the size just read. After four such tries
            // the value is reported as unreadable.
            if (status == ERROR_MORE_DATA)
                continue;
            if (status != ERROR_SUCCESS)
                return std::nullopt;
            // The second call stores the size actually written, which can be smaller than the
            // first answer, so the string is cut to it.
            data.resize(size);
            return RegistryValue{type, std::move(data)};
        }
        return std::nullopt;
    }

    bool SetValue(const std::string& name, const RegistryValue& value) override
    {
        // The bytes are stored as given; for strings, the caller supplies any terminating zero.
        return RegSetValueExA(key_, name.c_str(), 0, value.type, reinterpret_cast<const BYTE*>(value.data.data()),
                              static_cast<DWORD>(value.data.size())) == ERROR_SUCCESS;
    }

private:
    HKEY key_;
};

class WindowsRegistry : public RegistryBackend {
public:
    std::unique_ptr<RegistryKeyHandle> OpenKey(RegistryRoot root, const std::string& path,
                                               std::uint32_t access) override
    {
        HKEY key = nullptr;
        // The requested rights are combined with the 32-bit view. Any failure, a missing key or
        // denied access alike, gives null.
        if (RegOpenKeyExA(RootHandle(root), path.c_str(), 0, access | kView, &key) != ERROR_SUCCESS)
            return nullptr;
        return std::make_unique<WindowsKey>(key);
    }

    std::unique_ptr<RegistryKeyHandle> CreateKey(RegistryRoot root, const std::string& path,
                                                 std::uint32_t access) override
    {
        HKEY key = nullptr;
        // Opens an existing key and creates a missing one with its parents alike.
        // REG_OPTION_NON_VOLATILE keeps created keys after a restart.
        if (RegCreateKeyExA(RootHandle(root), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access | kView,
                            nullptr, &key, nullptr) != ERROR_SUCCESS)
            return nullptr;
        return std::make_unique<WindowsKey>(key);
    }

    std::string Where() const override { return "the registry's 32-bit view"; }
    std::string WhoMayChange() const override
    {
        return "HKEY_LOCAL_MACHINE\\SOFTWARE in the registry's 32-bit view may be changed by administrators";
    }
};

} // namespace

RegistryBackend& MachineRegistry()
{
    // Built on the first call and shared by every caller for the life of the process.
    static WindowsRegistry registry;
    return registry;
}
