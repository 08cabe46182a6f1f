// Started by the splash test on a real X display, with the hive file named by its first argument:
// runs start-up and exits with 40 when the viewer became the main window, 41 for the dialog (codes
// that neither a crash nor a sanitizer report gives). With "splash" as its second argument it builds
// the splash instead, and exits with 42 when each of its texts fits its label inside the picture in
// the font it is drawn in here, 43 with what does not fit when one does not.
#include "HelperProgram.h"
#include "Startup.h"
#include "TestSupport.h"
#include "frmFlash.h"
#include "frmKestruneMain.h"
#include "unGlobal.h"

#include <QLabel>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    HelperProgram program(argc, argv);
    MessageBoxRecorder messages;
    if (argc > 2 && std::strcmp(argv[2], "splash") == 0) {
        Application->Initialize();
        ConnectStatus = ConnectingMessage();
        TComponent owner(nullptr);
        auto* splash = owner.Adopt(std::make_unique<TFlash>(&owner));
        int code = 42;
        for (const QLabel* label : {splash->lbView, splash->Label1}) {
            const int needed = label->fontMetrics().horizontalAdvance(label->text());
            if (label->width() < needed || !splash->rect().contains(label->geometry())) {
                std::printf("%s: %d wide at %d, its text %d wide, in a splash of %d\n", qPrintable(label->objectName()),
                            label->width(), label->x(), needed, splash->width());
                code = 43;
            }
        }
        return code;
    }
    StartUp();
    return Application->MainForm() == static_cast<TForm*>(KestruneMain) ? 40 : 41;
}
