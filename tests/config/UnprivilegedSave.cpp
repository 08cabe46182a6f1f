// Started by the dialog tests as an unprivileged user: saves through the dialog on the hive file
// named by its argument and exits with SaveThroughTheDialog's code.
#include "HelperProgram.h"
#include "SaveThroughTheDialog.h"

int main(int argc, char** argv)
{
    HelperProgram program(argc, argv);
    program.application->Initialize();
    return SaveThroughTheDialog();
}
