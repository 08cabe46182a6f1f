/*
 * Entry point: --help and --version print to standard output and return 0 before any Qt object
 * exists; any other start builds the Qt application from the program name alone, keeps an
 * application object for the run and returns RunProgram's exit code.
 */
#include "Application.h"
#include "ConnectionSettings.h"
#include "Registry.h"
#include "Startup.h"

#include <QApplication>

#include <cstdio>
#include <string_view>

namespace {

constexpr std::string_view kProgram = "kiosk-accounts";

void PrintHelp()
{
    // The record key and its location come from the same calls start-up's administrator messages
    // use, so the help and those messages name the same place.
    std::printf("Usage: %s [--help | --version]\n"
                "Lists the library's self-service terminals, with the password of the account each one logs\n"
                "in with and its IP address, once the access code has been typed.\n"
                "\n"
                "The connection record, the key %s\n"
                "in %s,\n"
                "names the ODBC data source and the login; without it the data source LibODBC is tried as\n"
                "sa. When the database cannot be reached, one line on standard error says why, and a dialog\n"
                "lets an administrator store new connection parameters.\n"
                "\n"
                "  --help     print this help and exit\n"
                "  --version  print the version and exit\n"
                "\n"
                "Any other argument is ignored.\n",
                kProgram.data(), RecordKeyName().c_str(), MachineRegistry().Where().c_str());
}

} // namespace

int main(int argc, char** argv)
{
    // Answered before anything needs a display.
    const std::string_view option = argc > 1 ? argv[1] : "";
    // Only the first argument is looked at, so "--help --version" prints the help; with no
    // argument the option is empty and matches neither.
    if (option == "--help") {
        PrintHelp();
        return 0;
    }
    if (option == "--version") {
        std::printf("%s %s\n", kProgram.data(), KIOSK_VERSION);
        return 0;
    }
    // Other arguments are not the program's, and Qt is shown none either.
    int qtArgumentCount = 1;
    // With a count of 1 Qt sees only argv[0]; the count must stay alive as long as the
    // QApplication that refers to it.
    QApplication qt(qtArgumentCount, argv);
    // Declared after qt, so it is destroyed before the QApplication.
    ScopedApplication application;
    return RunProgram();
}
