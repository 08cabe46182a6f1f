// Started by the splash test on a real X display: runs start-up on the hive file named by its
// argument and exits with 40 when the viewer became the main window, 41 for the dialog (codes that
// neither a crash nor a sanitizer report gives).
#include "HelperProgram.h"
#include "Startup.h"
#include "TestSupport.h"
#include "frmKestruneMain.h"

int main(int argc, char** argv)
{
    HelperProgram program(argc, argv);
    MessageBoxRecorder messages;
    StartUp();
    return Application->MainForm() == static_cast<TForm*>(KestruneMain) ? 40 : 41;
}
