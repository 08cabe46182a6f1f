// Started by the dialog tests as an unprivileged user: saves through the dialog on the hive file
// named by its argument and exits with SaveThroughTheDialog's code.
#include "HiveFileRegistry.h"
#include "SaveThroughTheDialog.h"
#include "TestSupport.h"

#include <QApplication>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 20;
    QApplication qt(argc, argv);
    SetMachineHiveFile(argv[1]);
    ScopedApplication application;
    application->Initialize();
    return SaveThroughTheDialog();
}
