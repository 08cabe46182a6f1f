// How long the registry file takes to read and save at sizes far beyond a real machine's: a file of
// 100,000 keys, keys nested 10,000 and 300,000 deep, and a binary value of 1 MiB laid out over
// continuation lines as the writer and the registry editor lay it out. Each case is read as start-up
// reads the record (one key, three values) and saved as the dialog saves it (the record's three
// values, as one change). The figures are a Markdown table.
#include "HiveFileRegistry.h"
#include "RegFile.h"

#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

using Clock = std::chrono::steady_clock;

const std::string kRecord = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torvanel\\Lib]\r\n\"ODBCNAME\"=\"LibODBC\"\r\n"
                            "\"USERNAME\"=\"37073403\"\r\n\"PASSWORD\"=\"\"\r\n\r\n";

std::string WideFile(int keys)
{
    std::string text = "REGEDIT4\r\n\r\n";
    for (int i = 0; i < keys; ++i)
        text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor" + std::to_string(i % 1000) + "\\Product" + std::to_string(i) +
                "]\r\n\"Version\"=\"" + std::to_string(i) + "\"\r\n\"Flags\"=dword:0000002a\r\n\r\n";
    return text + kRecord;
}

std::string DeepFile(int depth)
{
    std::string path;
    for (int level = 0; level < depth; ++level)
        path += "\\Level";
    return "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE" + path + "]\r\n\"v\"=\"1\"\r\n\r\n" + kRecord;
}

std::string LongValueFile(std::size_t bytes)
{
    auto file = EmptyRegFile("HKEY_LOCAL_MACHINE");
    std::string data(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<char>(i * 7);
    file.hive.SetValue(*file.hive.CreatePath("SOFTWARE\\Vendor\\Product"), "Blob", RegistryValue{REG_BINARY, data});
    return WriteRegFile(file) + kRecord;
}

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

long FileSize(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

void Run(const char* name, const std::string& text, const std::string& path)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;

    // Start-up's read: a new process, so nothing parsed yet.
    HiveFileRegistry reader(path);
    auto started = Clock::now();
    TRegistry readAccessor(reader);
    readAccessor.RootKey = RegistryRoot::LocalMachine;
    const bool found = readAccessor.KeyExists("SOFTWARE\\Torvanel\\Lib") &&
                       readAccessor.OpenKeyReadOnly("SOFTWARE\\Torvanel\\Lib") &&
                       readAccessor.ReadString("ODBCNAME") == "LibODBC" && !readAccessor.ReadString("USERNAME").empty();
    readAccessor.ReadString("PASSWORD");
    const double read = Seconds(started);

    // The dialog's save, in a process that has not read the file yet.
    HiveFileRegistry writer(path);
    started = Clock::now();
    TRegistry writeAccessor(writer);
    writeAccessor.RootKey = RegistryRoot::LocalMachine;
    bool opened = false;
    writeAccessor.AsOneChange([&] {
        opened = writeAccessor.OpenKey("SOFTWARE\\Torvanel\\Lib", true);
        if (opened) {
            writeAccessor.WriteString("ODBCNAME", "PgLib");
            writeAccessor.WriteString("USERNAME", "37073403");
            writeAccessor.WriteString("PASSWORD", "3403");
        }
    });
    const double save = Seconds(started);
    std::printf("| %s | %ld B | %.3f s | %.3f s | %ld B |%s\n", name, static_cast<long>(text.size()), read, save,
                FileSize(path), found && opened ? "" : " (record not found)");
}

} // namespace

int main()
{
    QTemporaryDir folder;
    const std::string path = folder.filePath("HKEY_LOCAL_MACHINE.reg").toStdString();
    std::printf("| registry file | size | read | save | saved size |\n|---|---|---|---|---|\n");
    Run("100,000 keys", WideFile(100000), path);
    Run("10,000 levels deep", DeepFile(10000), path);
    Run("300,000 levels deep", DeepFile(300000), path);
    Run("a 1 MiB value over continuation lines", LongValueFile(1 << 20), path);
    return 0;
}
