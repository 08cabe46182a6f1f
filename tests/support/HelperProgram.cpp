/*
 * Checks the argument count before Qt starts, then points the machine registry at the hive file
 * named by argv[1].
 */
#include "HelperProgram.h"

#include "HiveFileRegistry.h"

#include <cstdlib>

namespace {

int& Checked(int& argc)
{
    if (argc < 2)
        std::exit(20);
    return argc;
}

} // namespace

HelperProgram::HelperProgram(int& argc, char** argv) : qt_(Checked(argc), argv)
{
    SetMachineHiveFile(argv[1]);
}
